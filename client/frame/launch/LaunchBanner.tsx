import { MapPin } from 'lucide-react';
import { LAUNCH_STEPS, readStepIndex } from './launchSteps';

/** Below the top bar while the address carries launch=active. */
export function LaunchBanner({ stepParam, onReturn }: { stepParam: string | null; onReturn(index: number): void }) {
  const index = readStepIndex(stepParam);
  const texts = LAUNCH_STEPS[index]!.banner;
  return (
    <section className="launch-banner" aria-label="Launch plan task">
      <MapPin size={18} aria-hidden="true" className="launch-banner-icon" />
      <div className="launch-banner-text">
        <span className="launch-banner-eyebrow">
          Launch plan · Step {index + 1} of {LAUNCH_STEPS.length}
        </span>
        <strong>{texts.title}</strong>
        <span>{texts.detail}</span>
        <span className="launch-muted">{texts.outcome}</span>
      </div>
      <button type="button" className="btn btn-secondary btn-sm" onClick={() => onReturn(index)}>
        Return to launch plan
      </button>
    </section>
  );
}
