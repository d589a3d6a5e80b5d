type MfaSubmitProps = {
  error?: string;
  busy: boolean;
  disabled: boolean;
  label: string;
};

/** The failure line and the submit button both MFA steps end with. */
export function MfaSubmit({ error, busy, disabled, label }: MfaSubmitProps) {
  return (
    <>
      {error ? (
        <div className="alert" role="alert">
          {error}
        </div>
      ) : null}
      <button type="submit" className="btn btn-primary btn-lg signin-submit" disabled={disabled || busy} aria-busy={busy || undefined}>
        {busy ? (
          <>
            <span className="spinner" aria-hidden="true" /> Verifying…
          </>
        ) : (
          label
        )}
      </button>
    </>
  );
}
