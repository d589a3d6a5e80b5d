import { useState } from 'react';
import { RelativeTime } from '../../../ui/RelativeTime';
import { platformService } from '../api';
import { Panel, Tone } from '../components/ConsoleBits';
import type { TimelineEntry } from '../model';
import { useLoad } from '../useLoad';

const SOURCES: Readonly<Record<string, { label: string; tone: 'neutral' | 'success' | 'info' }>> = {
  milestone: { label: 'Milestone', tone: 'neutral' },
  billing: { label: 'Billing', tone: 'success' },
  platform_admin: { label: 'Platform admin', tone: 'info' },
};

type Extra = { key: string; items: TimelineEntry[] };

export function WorkspaceTimeline({ workspaceId, reloads }: { workspaceId: string; reloads: number }) {
  const key = `${workspaceId}|${reloads}`;
  const first = useLoad(key, () => platformService.getWorkspaceTimeline(workspaceId, 50, 0), 'Unable to load timeline.');
  // Pages fetched by "Load more" belong to the first page they followed.
  const [extra, setExtra] = useState<Extra>({ key, items: [] });
  const [busy, setBusy] = useState(false);
  const more = extra.key === key ? extra.items : [];
  const items = [...(first.data?.items ?? []), ...more];
  const total = first.data?.total ?? 0;

  const loadMore = async () => {
    setBusy(true);
    try {
      const next = await platformService.getWorkspaceTimeline(workspaceId, 50, items.length);
      setExtra({ key, items: [...more, ...next.items] });
    } catch {
      // A failed "Load more" changes nothing; the button stays for another try.
    } finally {
      setBusy(false);
    }
  };

  return (
    <Panel title="Workspace timeline" description="Billing state changes and platform-administrator actions for this workspace, newest first.">
      {first.loading && !first.data ? <p className="platform-hint">Loading timeline...</p> : null}
      {first.error ? <p className="platform-error">{first.error}</p> : null}
      {!first.loading && !first.error && items.length === 0 ? <p className="platform-hint">No timeline events recorded yet.</p> : null}
      <ul className="platform-rows">
        {items.map((e, i) => {
          const source = SOURCES[e.source] ?? { label: e.source, tone: 'neutral' as const };
          return (
            <li key={`${e.occurredAt}-${i}`}>
              <strong>{e.title}</strong>
              <span>
                {e.detail ?? 'No additional detail'}
                {e.actorEmail ? ` · ${e.actorEmail}` : ''}
              </span>
              <Tone tone={source.tone}>{source.label}</Tone>
              <RelativeTime value={e.occurredAt} />
            </li>
          );
        })}
      </ul>
      {items.length < total ? (
        <button type="button" className="btn btn-secondary btn-sm" disabled={busy} onClick={() => void loadMore()}>
          {busy ? 'Loading...' : `Load more (${total - items.length} remaining)`}
        </button>
      ) : null}
    </Panel>
  );
}
