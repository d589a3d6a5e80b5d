import { useEffect, useState } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router';
import type { Session } from '../../core/auth/session';
import { claimFirstShowing, readStepIndex, taskPath } from './launchSteps';

function sessionStore(): Storage | undefined {
  try {
    return globalThis.sessionStorage;
  } catch {
    return undefined;
  }
}

// The first mount's decision, kept so a double-run initialiser (development checks) agrees
// with itself; spent once the frame has mounted.
let firstShowing: boolean | undefined;

function decideFirstShowing(session: Session | undefined): boolean {
  // An operator observing a workspace read-only is not its owner setting it up.
  if (!session || session.impersonation) return false;
  firstShowing ??= session.method === 'email' && claimFirstShowing(sessionStore());
  return firstShowing;
}

/**
 * The frame's two launch-plan values, open and the step it opens at. It opens by itself once
 * per run for an e-mail sign-in, on launch=resume, and from the task banner.
 */
export function useLaunchPlan(session: Session | undefined) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const [params] = useSearchParams();
  const [plan, setPlan] = useState(() => ({ open: decideFirstShowing(session), step: 0 }));
  const signedIn = session !== undefined;
  useEffect(() => {
    if (signedIn) firstShowing = false;
  }, [signedIn]);
  const launch = params.get('launch');
  const stepParam = params.get('launchStep');

  useEffect(() => {
    if (launch !== 'resume') return;
    // The address is replaced by itself without the query, so a reload does not reopen the plan.
    navigate(pathname, { replace: true });
  }, [launch, navigate, pathname]);
  const [resumed, setResumed] = useState<string | null>(null);
  const resumeKey = launch === 'resume' ? `${pathname}?${stepParam ?? ''}` : null;
  if (resumeKey !== resumed) {
    setResumed(resumeKey);
    if (resumeKey !== null) setPlan({ open: true, step: readStepIndex(stepParam) });
  }

  return {
    open: plan.open,
    step: plan.step,
    bannerStep: launch === 'active' ? stepParam : undefined,
    dismiss: () => setPlan((p) => ({ ...p, open: false })),
    openTask: (index: number) => {
      setPlan({ open: false, step: index });
      navigate(taskPath(index));
    },
    returnFromBanner: (index: number) => {
      setPlan({ open: true, step: index });
      navigate(pathname, { replace: true });
    },
  };
}
