import * as Checkbox from '@radix-ui/react-checkbox';
import { Check } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../core/store/appStore';
import { buildSettings } from '../config/buildSettings';
import { FormField } from '../../ui/FormField';
import { signIn } from '../shell/signIn';
import { cleanSlugInput } from './registration';
import { validateSignIn, type SignInErrors, type SignInValues } from './signInForm';

const FOCUS_DELAY_MS = 80;

function useDelayedFocus<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  useEffect(() => {
    // Never pulls focus out of a field someone already went to (a quick click on Password).
    const timer = setTimeout(() => {
      if (!(document.activeElement instanceof HTMLInputElement)) ref.current?.focus();
    }, FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);
  return ref;
}

export const initialSignInValues: SignInValues = { email: '', password: '', organizationSlug: '', rememberMe: true };

type SignInFormProps = {
  values: SignInValues;
  onValuesChange: (update: (current: SignInValues) => SignInValues) => void;
};

/** Its values live in the dialog, so they survive the MFA steps and are lost when the dialog closes. */
export function SignInForm({ values, onValuesChange: setValues }: SignInFormProps) {
  const isAuthenticating = useAppStore((s) => s.isAuthenticating);
  const authError = useAppStore((s) => s.authError);
  const clearAuthError = useAppStore((s) => s.clearAuthError);
  const [errors, setErrors] = useState<SignInErrors>({});
  const emailRef = useDelayedFocus<HTMLInputElement>();

  const change = (field: 'email' | 'password' | 'organizationSlug', value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors((e) => ({ ...e, [field]: undefined }));
    if (field !== 'organizationSlug' && authError) clearAuthError();
  };

  const handleSubmit = async (event: FormEvent) => {
    event.preventDefault();
    if (isAuthenticating) return;
    const found = validateSignIn(values);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    clearAuthError();
    try {
      await signIn({
        method: 'email',
        email: values.email.trim(),
        password: values.password,
        organizationSlug: values.organizationSlug.trim(),
        rememberMe: values.rememberMe,
      });
    } catch {
      setValues((v) => ({ ...v, password: '' }));
    }
  };

  return (
    <form className="signin-form" noValidate onSubmit={handleSubmit}>
      <FormField label="Work email" error={errors.email}>
        <input
          ref={emailRef}
          className="input"
          type="email"
          autoComplete="username"
          placeholder="you@yourcompany.com"
          value={values.email}
          onChange={(e) => change('email', e.target.value)}
        />
      </FormField>
      <FormField label="Password" error={errors.password}>
        <input
          className="input"
          type="password"
          autoComplete="current-password"
          placeholder="Your password"
          value={values.password}
          onChange={(e) => change('password', e.target.value)}
        />
      </FormField>
      <FormField
        label="Workspace URL"
        error={errors.organizationSlug}
        hint="e.g. your-company"
        prefix={buildSettings.workspaceAddressPrefix}
      >
        <input
          className="input"
          type="text"
          autoComplete="organization"
          spellCheck={false}
          placeholder="your-workspace"
          value={values.organizationSlug}
          onChange={(e) => change('organizationSlug', cleanSlugInput(e.target.value))}
        />
      </FormField>
      <label className="checkbox-row">
        <Checkbox.Root
          className="checkbox"
          checked={values.rememberMe}
          onCheckedChange={(checked) => setValues((v) => ({ ...v, rememberMe: checked === true }))}
        >
          <Checkbox.Indicator className="checkbox-indicator">
            <Check size={12} strokeWidth={3} />
          </Checkbox.Indicator>
        </Checkbox.Root>
        Keep me signed in on this device
      </label>
      {authError ? (
        <div className="alert" role="alert">
          {authError}
        </div>
      ) : null}
      <button type="submit" className="btn btn-primary btn-lg signin-submit" disabled={isAuthenticating} aria-busy={isAuthenticating || undefined}>
        {isAuthenticating ? (
          <>
            <span className="spinner" aria-hidden="true" /> Signing in…
          </>
        ) : (
          'Sign in'
        )}
      </button>
    </form>
  );
}
