import * as Dialog from '@radix-ui/react-dialog';
import { Check, PartyPopper, X } from 'lucide-react';
import { useEffect, useId, useState } from 'react';
import { ProductMark } from '../auth/ProductMark';
import { LaunchArt } from './LaunchArt';
import { LAST_STEP, LAUNCH_STEPS, clampStep, stepsAfterText } from './launchSteps';
import './launch.css';

type LaunchPlanProps = {
  organizationName: string;
  initialStep: number;
  onDismiss(): void;
  onOpenTask(index: number, route: string): void;
};

const SPARKLE_MS = 900;
const CELEBRATION_DELAY_MS = 280;
const CELEBRATION_END_MS = 3000;

function useSparkle(): number {
  const [phase, setPhase] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setPhase((p) => (p + 1) % 4), SPARKLE_MS);
    return () => clearInterval(timer);
  }, []);
  return phase;
}

/** True from 280 ms after the last step is reached until 3000 ms, or until the user leaves it. */
function useCelebration(onLastStep: boolean): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!onLastStep) return undefined;
    const start = setTimeout(() => setOn(true), CELEBRATION_DELAY_MS);
    const end = setTimeout(() => setOn(false), CELEBRATION_END_MS);
    return () => {
      clearTimeout(start);
      clearTimeout(end);
      setOn(false);
    };
  }, [onLastStep]);
  return on && onLastStep;
}

function StepNav({ step, onPick }: { step: number; onPick(i: number): void }) {
  return (
    <nav aria-label="Setup steps">
      <ol className="launch-steps">
        {LAUNCH_STEPS.map((s, i) => (
          <li key={s.navLabel}>
            <button
              type="button"
              className={`launch-step${i === step ? ' is-current' : ''}${i < step ? ' is-done' : ''}`}
              aria-current={i === step ? 'step' : undefined}
              onClick={() => onPick(i)}
            >
              <span className="launch-step-number">{i < step ? <Check size={12} aria-label="Done" /> : i + 1}</span>
              {s.navLabel}
            </button>
          </li>
        ))}
      </ol>
    </nav>
  );
}

function ReadinessRail({ step }: { step: number }) {
  const position = step + 1;
  return (
    <aside className="launch-rail" aria-label="Workspace readiness">
      <p className="launch-kicker">Workspace at a glance</p>
      <div className="launch-rail-head">
        <strong>Ready for real work</strong>
        <span>
          {position}/{LAUNCH_STEPS.length}
        </span>
      </div>
      <ol className="launch-readiness">
        {LAUNCH_STEPS.map((s, i) => (
          <li key={s.readiness.title} className={i === step ? 'is-active' : i < step ? 'is-done' : undefined}>
            <span className="launch-step-number">{i + 1}</span>
            <span>
              <strong>{s.readiness.title}</strong>
              <span className="launch-muted">{s.readiness.detail}</span>
            </span>
          </li>
        ))}
      </ol>
      <div className="launch-status">
        <span className="launch-muted">Workspace status</span>
        <strong>Draft mode</strong>
        <span className="launch-muted">Your setup stays safe and reviewable until you explicitly enable a provider.</span>
      </div>
      <div className="launch-orbit" aria-hidden="true">
        <strong>{position}</strong>
        <span>of 4</span>
      </div>
    </aside>
  );
}

/** The four-step launch plan over the whole window. */
export function LaunchPlan({ organizationName, initialStep, onDismiss, onOpenTask }: LaunchPlanProps) {
  const [step, setStep] = useState(() => clampStep(initialStep));
  const [direction, setDirection] = useState<'forward' | 'back'>('forward');
  const sparkle = useSparkle();
  const celebrating = useCelebration(step === LAST_STEP);
  const headlineId = useId();
  const current = LAUNCH_STEPS[step]!;
  const position = step + 1;

  const moveTo = (next: number) => {
    if (next === step) return;
    setDirection(next > step ? 'forward' : 'back');
    setStep(clampStep(next));
  };
  const forward = () => (step === LAST_STEP ? onDismiss() : moveTo(step + 1));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'ArrowRight' && step < LAST_STEP) moveToRef(step + 1);
      if (event.key === 'ArrowLeft' && step > 0) moveToRef(step - 1);
    };
    const moveToRef = (next: number) => {
      setDirection(next > step ? 'forward' : 'back');
      setStep(next);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [step]);

  return (
    <Dialog.Root open onOpenChange={(open) => (open ? undefined : onDismiss())}>
      <Dialog.Portal>
        <Dialog.Content className="launch" aria-labelledby={headlineId} aria-describedby={undefined}>
          <div className="launch-left">
            <div className="launch-brand">
              <ProductMark size={32} />
              <span>
                <strong>Quorvia</strong>
                <span className="launch-muted">Workspace launch plan</span>
              </span>
            </div>
            <div>
              <p className="launch-kicker">Getting started</p>
              <p className="launch-org">{organizationName || 'Your workspace'}</p>
              <p className="launch-muted">Four focused steps to make the workspace ready for real customer work.</p>
            </div>
            <StepNav step={step} onPick={moveTo} />
            <div className="launch-position">
              <span className="launch-muted">Plan position</span>
              <strong>
                {position} / {LAUNCH_STEPS.length}
              </strong>
              <span className="launch-progress" aria-hidden="true">
                <span style={{ width: `${(position / LAUNCH_STEPS.length) * 100}%` }} />
              </span>
              <span className="launch-muted">{stepsAfterText(position)}</span>
            </div>
            <button type="button" className="btn-link launch-skip" onClick={onDismiss}>
              Skip for now, I’ll explore the workspace
            </button>
          </div>
          <div className="launch-right">
            <Dialog.Close className="icon-btn launch-close" aria-label="Close setup guide">
              <X size={18} aria-hidden="true" />
            </Dialog.Close>
            <div className="launch-main">
              <div key={step} className={`launch-content is-${direction}`} aria-live="polite">
                <LaunchArt step={step} sparkle={sparkle} />
                <p className="launch-eyebrow">{current.eyebrow}</p>
                <Dialog.Title asChild>
                  <h2 id={headlineId} className="launch-headline">
                    {current.headline}
                  </h2>
                </Dialog.Title>
                <p className="launch-body">{current.body}</p>
                <div className="launch-unlocks">
                  <strong>What this unlocks</strong>
                  <span>{current.outcome}</span>
                </div>
                <div className="launch-actions">
                  <button type="button" className="btn btn-primary" onClick={() => onOpenTask(step, current.route)}>
                    {current.button}
                  </button>
                  {step > 0 ? (
                    <button type="button" className="btn btn-secondary" onClick={() => moveTo(step - 1)}>
                      ← Back
                    </button>
                  ) : null}
                  <button type="button" className="btn btn-secondary" onClick={forward}>
                    {step === LAST_STEP ? 'Finish launch plan' : 'Continue to next step'}
                  </button>
                  {step === LAST_STEP ? (
                    <button type="button" className="btn btn-ghost" onClick={onDismiss}>
                      Open workspace
                    </button>
                  ) : null}
                </div>
                {celebrating ? (
                  <div className="launch-complete" role="status">
                    <PartyPopper size={18} aria-hidden="true" />
                    <span>
                      <strong>Launch plan complete</strong>
                      <span className="launch-muted">You can explore the workspace now and return to these steps anytime from Settings.</span>
                    </span>
                  </div>
                ) : null}
              </div>
              <ReadinessRail step={step} />
            </div>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
