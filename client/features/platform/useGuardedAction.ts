import { useState } from 'react';
import { toast } from 'sonner';
import type { PlatformAction } from './components/ApplyChangeDialog';
import { failureMessage } from './rules';

/** An action as a section offers it; `identity` adds the identity check after the reason. */
export type GuardedAction = PlatformAction & {
  /** The toast on success; a function of what the operation answered. */
  success?: string | ((answer: unknown) => string);
  failure?: string;
  identity?: { title: string; description: string };
  /** Only opens a further step: no toast and no reload when the reason is given. */
  nextStep?: (reason: string) => void;
  run?: (reason: string, stepUpToken: string | undefined) => Promise<unknown>;
  /** Replaces the section's reload after success (e.g. leaving the console). */
  after?: () => void;
};

type Stage = { kind: 'reason'; action: GuardedAction } | { kind: 'identity'; action: GuardedAction; reason: string };

export type GuardedActionState = ReturnType<typeof useGuardedAction>;

/**
 * The reason dialog, then (where the action needs it) the identity check, then the operation:
 * success toasts, closes and reloads; failure toasts and keeps the reason dialog (a failed
 * identity-checked action returns to an empty reason).
 */
export function useGuardedAction(onDone: () => void, defaults: { success: string; failure: string }) {
  const [stage, setStage] = useState<Stage>();
  const [busy, setBusy] = useState(false);

  const finish = (action: GuardedAction, answer: unknown) => {
    const message = typeof action.success === 'function' ? action.success(answer) : (action.success ?? defaults.success);
    toast.success(message);
    setStage(undefined);
    (action.after ?? onDone)();
  };

  const runNow = async (action: GuardedAction, reason: string, token?: string) => {
    const answer = await action.run?.(reason, token);
    finish(action, answer);
  };

  const confirmReason = async (reason: string) => {
    if (!stage) return;
    const { action } = stage;
    if (action.nextStep) {
      setStage(undefined);
      action.nextStep(reason);
      return;
    }
    if (action.identity) {
      setStage({ kind: 'identity', action, reason });
      return;
    }
    setBusy(true);
    try {
      await runNow(action, reason);
    } catch (failure) {
      toast.error(failureMessage(failure, action.failure ?? defaults.failure));
    } finally {
      setBusy(false);
    }
  };

  const withToken = async (token: string) => {
    if (stage?.kind !== 'identity') return;
    const { action, reason } = stage;
    try {
      await runNow(action, reason, token);
    } catch (failure) {
      toast.error(failureMessage(failure, action.failure ?? defaults.failure));
      setStage({ kind: 'reason', action: { ...action } });
    }
  };

  return {
    open: (action: GuardedAction) => setStage({ kind: 'reason', action }),
    reasonAction: stage?.kind === 'reason' ? stage.action : undefined,
    identity: stage?.kind === 'identity' ? stage.action.identity : undefined,
    busy,
    cancelReason: () => setStage(undefined),
    // Back to the reason, empty.
    cancelIdentity: () => setStage((s) => (s ? { kind: 'reason', action: { ...s.action } } : s)),
    confirmReason: (reason: string) => void confirmReason(reason),
    withToken,
  };
}
