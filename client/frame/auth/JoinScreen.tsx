import { CheckCircle2, MailWarning, UserPlus } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { Link, Navigate, useLocation } from 'react-router';
import { useAppStore } from '../../core/store/appStore';
import { FormField } from '../../ui/FormField';
import { signIn } from '../shell/signIn';
import { LightScope } from '../theme/LightScope';
import { createJoinService, describeJoinFailure, emptyJoin, tokenFromSearch, validateJoin, type InvitationPreview, type JoinErrors, type JoinField, type JoinService, type JoinValues } from './join';
import { ProductMark } from './ProductMark';
import './auth.css';
import { useFirstScreen } from '../shell/firstScreen';

type Lookup = { token: string } & ({ state: 'loading' } | { state: 'invalid'; message: string } | { state: 'ready'; invitation: InvitationPreview });
type Phase = 'form' | 'joining' | 'joined';

const defaultService = createJoinService();

/** The invitation the link names, looked up again whenever the link changes. */
function useInvitation(token: string, service: JoinService): Lookup {
  const [lookup, setLookup] = useState<Lookup | undefined>();
  useEffect(() => {
    if (token === '') return;
    let live = true;
    service.preview(token).then(
      (invitation) => live && setLookup({ token, state: 'ready', invitation }),
      (failure: unknown) => live && setLookup({ token, state: 'invalid', message: describeJoinFailure(failure) }),
    );
    return () => {
      live = false;
    };
  }, [token, service]);
  if (token === '') return { token, state: 'invalid', message: 'This invitation link is incomplete. Open the full link you were sent.' };
  return lookup?.token === token ? lookup : { token, state: 'loading' };
}

export function JoinScreen({ service = defaultService }: { service?: JoinService }) {
  useFirstScreen();
  const token = tokenFromSearch(useLocation().search);
  const lookup = useInvitation(token, service);
  const session = useAppStore((s) => s.session);
  const [joined, setJoined] = useState(false);
  if (session && joined) return <Navigate to="/app/dashboard" replace />;
  return (
    <LightScope className="wizard">
      <aside className="wizard-side">
        <div className="wizard-brand">
          <ProductMark size={38} />
          <div>
            <div className="wizard-brand-name">Quorvia</div>
            <div className="wizard-brand-line">Kestrelon</div>
          </div>
        </div>
        <div className="wizard-info">
          <h2>Join your team's workspace</h2>
          <p>Your administrator invited you to work the shared inbox, customers and orders together. Set up your account to accept.</p>
        </div>
      </aside>
      <main className="wizard-main" aria-label="Join a workspace">
        <div className="wizard-card">
          {session && lookup.state !== 'loading' ? (
            <SignedInNotice email={session.user.email} />
          ) : lookup.state === 'loading' ? (
            <p role="status" aria-busy="true">Checking your invitation…</p>
          ) : lookup.state === 'invalid' ? (
            <div className="wizard-success">
              <MailWarning size={44} aria-hidden="true" />
              <h1>Invitation unavailable</h1>
              <p role="alert">{lookup.message}</p>
            </div>
          ) : (
            <JoinForm token={token} invitation={lookup.invitation} service={service} onJoined={() => setJoined(true)} />
          )}
          <p className="wizard-signin">
            Already a member?{' '}
            <Link to="/login" className="btn-link">
              Sign in
            </Link>
          </p>
        </div>
      </main>
    </LightScope>
  );
}

function SignedInNotice({ email }: { email: string }) {
  const [busy, setBusy] = useState(false);
  const signOut = async () => {
    setBusy(true);
    try {
      await useAppStore.getState().logout();
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="wizard-success">
      <UserPlus size={44} aria-hidden="true" />
      <h1>You are signed in</h1>
      <p>You are signed in as {email}. Sign out to accept this invitation with the invited address.</p>
      <button type="button" className="btn btn-primary" disabled={busy} onClick={() => void signOut()}>
        {busy ? 'Signing out…' : 'Sign out'}
      </button>
    </div>
  );
}

function JoinForm({ token, invitation, service, onJoined }: { token: string; invitation: InvitationPreview; service: JoinService; onJoined(): void }) {
  const [values, setValues] = useState<JoinValues>(emptyJoin);
  const [errors, setErrors] = useState<JoinErrors>({});
  const [failure, setFailure] = useState<string>();
  const [phase, setPhase] = useState<Phase>('form');
  const existing = invitation.hasAccount;
  const change = (field: JoinField, value: string) => {
    setValues((v) => ({ ...v, [field]: value }));
    setErrors((e) => ({ ...e, [field]: undefined }));
    setFailure(undefined);
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (phase !== 'form') return;
    const found = validateJoin(values, existing);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setPhase('joining');
    try {
      await service.accept(token, values, existing);
    } catch (err) {
      setFailure(describeJoinFailure(err));
      setPhase('form');
      return;
    }
    setPhase('joined');
    onJoined();
    // Straight into the workspace; a second factor or any refusal leaves the sign-in to the person.
    try {
      await signIn({ method: 'email', email: invitation.email, password: values.password, organizationSlug: invitation.organizationSlug, rememberMe: false });
    } catch {
      // The joined notice stays, with its way to the sign-in screen.
    }
  };
  if (phase === 'joined') {
    return (
      <div className="wizard-success" role="status">
        <CheckCircle2 size={44} aria-hidden="true" />
        <h1>You have joined {invitation.organizationName}</h1>
        <p>Sign in with {invitation.email} at the workspace address “{invitation.organizationSlug}”.</p>
        <Link to="/login" className="btn btn-primary">Sign in</Link>
      </div>
    );
  }
  const busy = phase === 'joining';
  return (
    <form noValidate className="wizard-form" aria-label="Join workspace" onSubmit={(e) => void submit(e)}>
      <div className="wizard-step">
        <p className="wizard-eyebrow">INVITATION</p>
        <h1 className="wizard-title">Join {invitation.organizationName}</h1>
        <p>
          You were invited as <strong>{invitation.email}</strong>
          {invitation.roleName ? <> with the role <strong>{invitation.roleName}</strong></> : null}.
          {existing ? ' Enter the password of your Quorvia account to accept.' : ' Set your name and a password to create your account.'}
        </p>
        {failure ? <div className="alert" role="alert">{failure}</div> : null}
        <div className="wizard-fields">
          {existing ? null : (
            <>
              <FormField label="First name" required error={errors.firstName}>
                <input className="input" autoComplete="given-name" value={values.firstName} disabled={busy} onChange={(e) => change('firstName', e.target.value)} />
              </FormField>
              <FormField label="Last name" required error={errors.lastName}>
                <input className="input" autoComplete="family-name" value={values.lastName} disabled={busy} onChange={(e) => change('lastName', e.target.value)} />
              </FormField>
            </>
          )}
          <FormField label="Password" required error={errors.password} hint={existing ? undefined : 'At least 8 characters.'}>
            <input className="input" type="password" autoComplete={existing ? 'current-password' : 'new-password'} value={values.password} disabled={busy} onChange={(e) => change('password', e.target.value)} />
          </FormField>
          {existing ? null : (
            <FormField label="Confirm password" required error={errors.confirmPassword}>
              <input className="input" type="password" autoComplete="new-password" value={values.confirmPassword} disabled={busy} onChange={(e) => change('confirmPassword', e.target.value)} />
            </FormField>
          )}
        </div>
      </div>
      <div className="wizard-actions">
        <span />
        <button type="submit" className="btn btn-primary btn-lg" disabled={busy} aria-busy={busy || undefined}>
          {busy ? 'Joining…' : 'Join workspace'}
        </button>
      </div>
    </form>
  );
}
