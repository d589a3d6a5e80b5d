import { platformService } from '../api';
import type { GuardedActionState } from '../useGuardedAction';
import { ApplyChangeDialog } from './ApplyChangeDialog';
import { IdentityCheckDialog } from './IdentityCheckDialog';

/** The two dialogs of a guarded action, driven by useGuardedAction. */
export function GuardedActionDialogs({ state, verify = platformService.createStepUp }: { state: GuardedActionState; verify?: (password: string, code: string) => Promise<string> }) {
  return (
    <>
      <ApplyChangeDialog action={state.reasonAction} busy={state.busy} onCancel={state.cancelReason} onConfirm={state.confirmReason} />
      <IdentityCheckDialog
        open={state.identity !== undefined}
        title={state.identity?.title ?? ''}
        description={state.identity?.description ?? ''}
        onCancel={state.cancelIdentity}
        onToken={state.withToken}
        verify={verify}
      />
    </>
  );
}
