const BODY_ROWS = 8;

export function TableSkeleton({ columnCount }: { columnCount: number }) {
  const columns = Array.from({ length: columnCount }, (_, index) => index);
  return (
    <div className="data-table" role="status" aria-label="Loading table data" aria-busy="true">
      <table className="table-skeleton" aria-hidden="true">
        <thead>
          <tr>
            {columns.map((c) => (
              <th key={c}>
                <span className="skeleton-bar" style={{ width: 60 + (c % 3) * 30 }} />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {Array.from({ length: BODY_ROWS }, (_, r) => (
            <tr key={r}>
              {columns.map((c) => (
                <td key={c}>
                  <span className="skeleton-bar" style={{ width: 50 + ((r + c) % 4) * 25, opacity: 0.4 + (r % 3) * 0.1 }} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
