import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { FormField } from '../../ui/FormField';
import { MfaSubmit } from './MfaSubmit';

export function MfaCodeStep() {
  const isAuthenticating = useAppStore((s) => s.isAuthenticating);
  const mfaError = useAppStore((s) => s.mfaError);
  const submitMfaCode = useAppStore((s) => s.submitMfaCode);
  const cancelMfaChallenge = useAppStore((s) => s.cancelMfaChallenge);
  const [code, setCode] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => inputRef.current?.focus(), 80);
    return () => clearTimeout(timer);
  }, []);

  const handleSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!code || isAuthenticating) return;
    // The store reports the failure through mfaError.
    submitMfaCode(code.trim()).catch(() => undefined);
  };

  return (
    <form className="signin-form" noValidate onSubmit={handleSubmit}>
      <div className="mfa-intro">
        <h3>Two-factor authentication</h3>
        <p>Enter the 6-digit code from your authenticator app, or one of your saved recovery codes.</p>
      </div>
      <FormField label="Authentication code">
        <input
          ref={inputRef}
          className="input mono"
          type="text"
          autoComplete="one-time-code"
          maxLength={32}
          value={code}
          onChange={(e) => setCode(e.target.value.trim())}
        />
      </FormField>
      <MfaSubmit error={mfaError} busy={isAuthenticating} disabled={!code} label="Verify and sign in" />
      <button type="button" className="btn btn-ghost signin-secondary" onClick={cancelMfaChallenge}>
        Cancel and sign in again
      </button>
    </form>
  );
}
