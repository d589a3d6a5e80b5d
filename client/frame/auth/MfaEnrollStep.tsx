import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { MfaEnrollment } from '../../core/auth/authClient';
import { useAppStore } from '../../core/store/appStore';
import { colors } from '../theme/tokens';
import { FormField } from '../../ui/FormField';
import { MfaSubmit } from './MfaSubmit';

type Setup = { status: 'loading' } | { status: 'failed' } | { status: 'ready'; enrollment: MfaEnrollment; qr?: string };

function useEnrollment(): Setup {
  const resolveMfaEnrollment = useAppStore((s) => s.resolveMfaEnrollment);
  const [setup, setSetup] = useState<Setup>({ status: 'loading' });
  // Each call may issue a new secret, so one mount asks once even when effects run twice.
  const request = useRef<Promise<MfaEnrollment> | undefined>(undefined);
  useEffect(() => {
    let live = true;
    (async () => {
      try {
        request.current ??= resolveMfaEnrollment();
        const enrollment = await request.current;
        // The encoder is only needed here, so it stays out of the script every start loads.
        const qr = await import('qrcode')
          .then(({ default: QRCode }) =>
            QRCode.toDataURL(enrollment.provisioningUri, {
              width: 200,
              margin: 1,
              color: { dark: colors.qrDark, light: colors.qrLight },
            }),
          )
          .catch(() => undefined);
        if (live) setSetup({ status: 'ready', enrollment, qr });
      } catch {
        if (live) setSetup({ status: 'failed' });
      }
    })();
    return () => {
      live = false;
    };
  }, [resolveMfaEnrollment]);
  return setup;
}

export function MfaEnrollStep() {
  const isAuthenticating = useAppStore((s) => s.isAuthenticating);
  const mfaError = useAppStore((s) => s.mfaError);
  const submitMfaCode = useAppStore((s) => s.submitMfaCode);
  const cancelMfaChallenge = useAppStore((s) => s.cancelMfaChallenge);
  const setup = useEnrollment();
  const [code, setCode] = useState('');

  const handleSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!code || isAuthenticating) return;
    submitMfaCode(code).catch(() => undefined);
  };

  return (
    <form className="signin-form" noValidate onSubmit={handleSubmit}>
      <div className="mfa-intro">
        <h3>Set up an authenticator app</h3>
        <p>
          Your role requires two-factor authentication. Scan the QR code with an authenticator app (Google Authenticator,
          Authy, 1Password), or enter the setup key manually.
        </p>
      </div>
      {setup.status === 'loading' ? (
        <div className="mfa-loading" role="status">
          <span className="spinner" aria-hidden="true" /> Preparing setup…
        </div>
      ) : null}
      {setup.status === 'failed' ? (
        <div className="alert" role="alert">
          Could not start authenticator setup. Please try again.
        </div>
      ) : null}
      {setup.status === 'ready' ? (
        <>
          {setup.qr ? (
            <img className="mfa-qr" src={setup.qr} width={180} height={180} alt="Scan this QR code with your authenticator app" />
          ) : null}
          <FormField label="Setup key (manual entry)">
            <input className="input mono" type="text" readOnly value={setup.enrollment.secret} onFocus={(e) => e.target.select()} />
          </FormField>
          <FormField label="Enter the 6-digit code from your app">
            <input
              className="input mono"
              type="text"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              value={code}
              onChange={(e) => setCode(e.target.value.replace(/\D/g, ''))}
            />
          </FormField>
          <MfaSubmit error={mfaError} busy={isAuthenticating} disabled={!code} label="Complete setup" />
        </>
      ) : null}
      <button type="button" className="btn btn-ghost signin-secondary" onClick={cancelMfaChallenge}>
        Cancel and sign in again
      </button>
    </form>
  );
}
