import { useState, type FormEvent } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';

type Mode = 'idle' | 'enrolling' | 'disabling' | 'regenerating' | 'showing-codes';

export const digitsOnly = (text: string) => text.replace(/\D/g, '').slice(0, 6);

function CodeInput({ value, onChange, label }: { value: string; onChange(v: string): void; label: string }) {
  return (
    <FormField label={label}>
      <input className="input" inputMode="numeric" autoComplete="one-time-code" maxLength={6} value={value} onChange={(e) => onChange(digitsOnly(e.target.value))} />
    </FormField>
  );
}

async function qrOf(uri: string): Promise<string | undefined> {
  try {
    const { default: QRCode } = await import('qrcode');
    return await QRCode.toDataURL(uri, { width: 200, margin: 1 });
  } catch {
    return undefined;
  }
}

export function TwoFactorBlock() {
  const enabled = useAppStore((s) => s.session?.user.mfaEnabled === true);
  const actions = useAppStore.getState();
  const [mode, setMode] = useState<Mode>('idle');
  const [secret, setSecret] = useState<string | undefined>();
  const [qr, setQr] = useState<string | undefined>();
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [codes, setCodes] = useState<string[]>([]);
  const [error, setError] = useState<string | undefined>();
  const [busy, setBusy] = useState(false);

  const idle = () => {
    setMode('idle');
    setSecret(undefined);
    setQr(undefined);
    setCode('');
    setPassword('');
    setError(undefined);
    setBusy(false);
  };
  const run = async (work: () => Promise<void>, failure: string) => {
    setError(undefined);
    setBusy(true);
    try {
      await work();
    } catch {
      setError(failure);
    } finally {
      setBusy(false);
    }
  };
  const enrol = async () => {
    setMode('enrolling');
    setError(undefined);
    try {
      const e = await actions.mfaSelfEnroll();
      setSecret(e.secret);
      setQr(await qrOf(e.provisioningUri));
    } catch {
      setError('Could not start authenticator setup. Please try again.');
    }
  };
  const submit = (e: FormEvent, work: () => Promise<void>, failure: string) => {
    e.preventDefault();
    void run(work, failure);
  };
  const showCodes = (list: string[]) => {
    idle();
    setCodes(list);
    setMode('showing-codes');
  };

  return (
    <section className="settings-section" aria-label="Two-factor authentication">
      <h4>Two-factor authentication</h4>
      <p className="settings-hint">{enabled ? 'Your account is protected with an authenticator app.' : 'Add an authenticator app for an extra layer of protection on your account.'}</p>
      {error ? <p className="settings-alert" role="alert">{error}</p> : null}
      {mode === 'idle' ? (
        <div className="settings-actions" style={{ justifyContent: 'flex-start' }}>
          {enabled ? (
            <>
              <button type="button" className="btn btn-secondary" onClick={() => setMode('regenerating')}>Regenerate recovery codes</button>
              <button type="button" className="btn btn-danger" onClick={() => setMode('disabling')}>Disable</button>
            </>
          ) : (
            <button type="button" className="btn btn-primary" onClick={() => void enrol()}>Enable</button>
          )}
        </div>
      ) : null}
      {mode === 'enrolling' ? (
        secret === undefined ? (
          error ? <button type="button" className="btn btn-secondary" onClick={idle}>Cancel</button> : <p>Preparing setup…</p>
        ) : (
          <form aria-label="Authenticator setup" onSubmit={(e) => submit(e, async () => showCodes(await actions.mfaSelfVerify(code)), 'Invalid authentication code. Please try again.')}>
            {qr ? <img src={qr} width={160} height={160} alt="Scan this QR code with your authenticator app" /> : null}
            <FormField label="Setup key (manual entry)">
              <input className="input" readOnly value={secret} onFocus={(e) => e.target.select()} />
            </FormField>
            <CodeInput label="Enter the 6-digit code from your app" value={code} onChange={setCode} />
            <div className="settings-actions">
              <button type="button" className="btn btn-secondary" onClick={idle}>Cancel</button>
              <button type="submit" className="btn btn-primary" disabled={busy || code === ''}>{busy ? 'Verifying...' : 'Complete setup'}</button>
            </div>
          </form>
        )
      ) : null}
      {mode === 'disabling' ? (
        <form aria-label="Disable two-factor authentication" onSubmit={(e) => submit(e, async () => { await actions.mfaSelfDisable(password); idle(); }, 'Incorrect password.')}>
          <FormField label="Confirm your password to disable two-factor authentication">
            <input className="input" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
          </FormField>
          <div className="settings-actions">
            <button type="button" className="btn btn-secondary" onClick={idle}>Cancel</button>
            <button type="submit" className="btn btn-danger" disabled={busy || password === ''}>{busy ? 'Disabling...' : 'Disable two-factor authentication'}</button>
          </div>
        </form>
      ) : null}
      {mode === 'regenerating' ? (
        <form aria-label="Regenerate recovery codes" onSubmit={(e) => submit(e, async () => showCodes(await actions.mfaSelfRegenerateRecoveryCodes(password, code)), 'Incorrect password or authentication code.')}>
          <p className="settings-hint">Your existing recovery codes will stop working once new ones are generated.</p>
          <FormField label="Password">
            <input className="input" type="password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
          </FormField>
          <CodeInput label="Authentication code" value={code} onChange={setCode} />
          <div className="settings-actions">
            <button type="button" className="btn btn-secondary" onClick={idle}>Cancel</button>
            <button type="submit" className="btn btn-primary" disabled={busy || password === '' || code === ''}>{busy ? 'Regenerating...' : 'Regenerate recovery codes'}</button>
          </div>
        </form>
      ) : null}
      {mode === 'showing-codes' ? (
        <div>
          <h4>Save your recovery codes</h4>
          <p className="settings-hint">Each code can be used once if you lose access to your authenticator app. These codes will not be shown again.</p>
          <div className="settings-codes">{codes.map((c) => <code key={c}>{c}</code>)}</div>
          <div className="settings-actions">
            <button type="button" className="btn btn-secondary" onClick={() => void navigator.clipboard?.writeText(codes.join('\n'))}>Copy codes</button>
            <button type="button" className="btn btn-primary" onClick={() => { setCodes([]); idle(); }}>Done</button>
          </div>
        </div>
      ) : null}
    </section>
  );
}
