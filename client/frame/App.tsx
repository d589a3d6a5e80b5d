export function App() {
  return (
    <main aria-label="Quorvia" className="app-ready" data-testid="app-ready">
      <h1>Quorvia</h1>
    </main>
  );
}
