import { ArrowLeft, ArrowRight, CheckCircle2, Rocket } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router';
import type { Session } from '../../core/auth/session';
import { enterRegisteredWorkspace } from '../shell/signIn';
import { LightScope } from '../theme/LightScope';
import { ProductMark } from './ProductMark';
import {
  cleanSlugInput,
  deriveSlug,
  describeRegistrationFailure,
  emptyRegistration,
  registerWorkspace,
  registrationSteps,
  validateFields,
  type FieldErrors,
  type RegistrationField,
  type RegistrationForm,
} from './registration';
import { WizardFields } from './WizardFields';
import { WizardInfoPanel } from './WizardInfoPanel';
import './auth.css';
import { useFirstScreen } from '../shell/firstScreen';

const EXIT_MS = 160;
const FOCUS_DELAY_MS = 180;
const SUCCESS_PAUSE_MS = 1000;

type Status = 'idle' | 'submitting' | 'success' | 'error';
type Direction = 'forward' | 'back';

type RegistrationWizardProps = {
  register?: (form: RegistrationForm) => Promise<Session>;
  onRegistered?: (session: Session) => void;
};

function ProgressDots({ current }: { current: number }) {
  return (
    <ol className="wizard-dots" aria-label="Registration progress">
      {registrationSteps.map((step, index) => {
        const state = index < current ? ' (complete)' : index === current ? ' (current)' : '';
        return (
          <li
            key={step.id}
            className={`wizard-dot${index < current ? ' is-done' : ''}${index === current ? ' is-current' : ''}`}
            aria-label={`Step ${index + 1}: ${step.title}${state}`}
          />
        );
      })}
    </ol>
  );
}

export function RegistrationWizard({ register = registerWorkspace, onRegistered = enterRegisteredWorkspace }: RegistrationWizardProps) {
  useFirstScreen();
  const [form, setForm] = useState<RegistrationForm>(emptyRegistration);
  const [slugEdited, setSlugEdited] = useState(false);
  const [stepIndex, setStepIndex] = useState(0);
  const [status, setStatus] = useState<Status>('idle');
  const [serverError, setServerError] = useState<string>();
  const [errors, setErrors] = useState<FieldErrors>({});
  const [leaving, setLeaving] = useState<Direction>();
  const firstFieldRef = useRef<HTMLInputElement>(null);
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);
  const step = registrationSteps[stepIndex] ?? registrationSteps[0]!;
  const isLast = stepIndex === registrationSteps.length - 1;
  const busy = status === 'submitting' || status === 'success';

  useEffect(() => () => timers.current.forEach(clearTimeout), []);
  useEffect(() => {
    const timer = setTimeout(() => firstFieldRef.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, [stepIndex]);

  const later = (ms: number, run: () => void) => timers.current.push(setTimeout(run, ms));

  const moveTo = (index: number, direction: Direction) => {
    setLeaving(direction);
    later(EXIT_MS, () => {
      setLeaving(undefined);
      setStepIndex(index);
    });
  };

  const change = (field: RegistrationField, value: string) => {
    setServerError(undefined);
    setErrors((e) => ({ ...e, [field]: undefined }));
    if (field === 'organizationSlug') {
      setSlugEdited(true);
      setForm((f) => ({ ...f, organizationSlug: cleanSlugInput(value) }));
    } else if (field === 'organizationName' && !slugEdited) {
      setForm((f) => ({ ...f, organizationName: value, organizationSlug: deriveSlug(value) }));
      setErrors((e) => ({ ...e, organizationSlug: undefined }));
    } else {
      setForm((f) => ({ ...f, [field]: value }));
    }
  };

  const submit = async () => {
    setStatus('submitting');
    setServerError(undefined);
    try {
      const session = await register(form);
      setStatus('success');
      later(SUCCESS_PAUSE_MS, () => onRegistered(session));
    } catch (error) {
      const failure = describeRegistrationFailure(error);
      setStatus('error');
      setServerError(failure.message);
      if (failure.goTo) {
        const target = registrationSteps.findIndex((s) => s.id === failure.goTo);
        if (target >= 0 && target !== stepIndex) moveTo(target, 'back');
      }
    }
  };

  const handleContinue = (event: FormEvent) => {
    event.preventDefault();
    if (busy || leaving) return;
    if (isLast) {
      void submit();
      return;
    }
    const found = validateFields(form, step.fields);
    setErrors(found);
    if (Object.keys(found).length === 0) moveTo(stepIndex + 1, 'forward');
  };

  const handleBack = () => {
    if (busy || leaving) return;
    setErrors({});
    moveTo(stepIndex - 1, 'back');
  };

  const progress = ((stepIndex + 1) / registrationSteps.length) * 100;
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
        <WizardInfoPanel step={step.id} form={form} />
        <ProgressDots current={stepIndex} />
      </aside>
      <main className="wizard-main" aria-label="Create your workspace">
        <div className="wizard-card">
          {status === 'success' ? (
            <div className="wizard-success" role="status">
              <CheckCircle2 size={44} aria-hidden="true" />
              <h1>Workspace launched</h1>
              <p>Taking you to your dashboard…</p>
            </div>
          ) : (
            <form noValidate onSubmit={handleContinue} className={`wizard-form${leaving ? ` is-leaving-${leaving}` : ''}`}>
              <div className="wizard-progress">
                <div className="wizard-progress-bar" role="progressbar" aria-label="Registration progress" aria-valuenow={stepIndex + 1} aria-valuemin={1} aria-valuemax={registrationSteps.length}>
                  <span style={{ width: `${progress}%` }} />
                </div>
                <span className="wizard-counter">
                  {stepIndex + 1} / {registrationSteps.length}
                </span>
              </div>
              <div key={step.id} className="wizard-step">
                <p className="wizard-eyebrow">{step.eyebrow}</p>
                <h1 className="wizard-title">{step.title}</h1>
                {serverError ? (
                  <div className="alert" role="alert">
                    {serverError}
                  </div>
                ) : null}
                <div className="wizard-fields">
                  <WizardFields step={step.id} form={form} errors={errors} disabled={busy} onChange={change} firstFieldRef={firstFieldRef} />
                </div>
              </div>
              <div className="wizard-actions">
                {stepIndex > 0 ? (
                  <button type="button" className="btn btn-secondary btn-lg" aria-label="Go to previous step" onClick={handleBack} disabled={busy}>
                    <ArrowLeft size={16} aria-hidden="true" />
                    Back
                  </button>
                ) : (
                  <span />
                )}
                <button type="submit" className="btn btn-primary btn-lg" disabled={busy} aria-busy={status === 'submitting' || undefined}>
                  {status === 'submitting' ? (
                    <>
                      <span className="spinner" aria-hidden="true" />
                      Creating workspace…
                    </>
                  ) : isLast ? (
                    <>
                      <Rocket size={16} aria-hidden="true" />
                      Launch workspace
                    </>
                  ) : (
                    <>
                      Continue
                      <ArrowRight size={16} aria-hidden="true" />
                    </>
                  )}
                </button>
              </div>
            </form>
          )}
          <p className="wizard-signin">
            Already have a workspace?{' '}
            <Link to="/login" className="btn-link">
              Sign in
            </Link>
          </p>
        </div>
      </main>
    </LightScope>
  );
}
