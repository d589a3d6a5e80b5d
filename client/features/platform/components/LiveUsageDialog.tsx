import * as Dialog from '@radix-ui/react-dialog';
import { accountValue, safetyService, type AiConfig } from '../safety';
import { useLoad, type Loaded } from '../useLoad';

type Usage = Awaited<ReturnType<typeof safetyService.getAiWorkspaceUsage>>;

function UsageBody({ loaded }: { loaded: Loaded<Usage> }) {
  if (loaded.loading) return <p className="platform-hint">Fetching live usage from the AI gateway...</p>;
  if (loaded.error || !loaded.data) return <p className="platform-error">{loaded.error ?? 'Could not load AI usage for this workspace.'}</p>;
  const fields = Object.entries(loaded.data.account);
  if (fields.length === 0) return <p className="platform-hint">The gateway returned no account fields.</p>;
  return (
    <dl className="platform-facts">
      {fields.map(([name, value]) => (
        <div key={name}>
          <dt>{name}</dt>
          <dd>{accountValue(value)}</dd>
        </div>
      ))}
    </dl>
  );
}

function LiveUsage({ config }: { config: AiConfig }) {
  const loaded = useLoad(config.workspaceId, () => safetyService.getAiWorkspaceUsage(config.workspaceId), 'Could not load AI usage for this workspace.');
  const usage = !loaded.loading ? loaded.data : undefined;
  return (
    <>
      <Dialog.Description className="confirm-description">
        {usage ? `${usage.workspaceName} (${usage.workspaceSlug})` : "Fetched live from this workspace's own Ostrel gateway key."}
      </Dialog.Description>
      <UsageBody loaded={loaded} />
    </>
  );
}

export function LiveUsageDialog({ config, onClose }: { config: AiConfig | undefined; onClose: () => void }) {
  return (
    <Dialog.Root
      open={config !== undefined}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          <Dialog.Title className="confirm-title">Live AI gateway usage</Dialog.Title>
          {config ? <LiveUsage key={config.workspaceId} config={config} /> : null}
          <div className="confirm-actions">
            <Dialog.Close className="btn btn-secondary">Close</Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
