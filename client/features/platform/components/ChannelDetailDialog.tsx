import * as Dialog from '@radix-ui/react-dialog';
import type { ReactNode } from 'react';
import { channelsService, connectionStatusTone, type ChannelConnection, type ChannelDetail } from '../channels';
import { formatDateTime, spaced } from '../rules';
import { useLoad } from '../useLoad';
import { Tone } from './ConsoleBits';

const FAILURE = "Could not load this connection's details.";
const orNotSet = (value: string | undefined) => value ?? 'Not set';

function identifiers(d: ChannelDetail): [string, string | undefined][] {
  if (d.channel === 'whatsapp') {
    return [
      ['Phone number', d.phoneNumber],
      ['Phone number ID', d.phoneNumberId],
      ['WABA ID', d.wabaId],
    ];
  }
  if (d.channel === 'instagram') {
    return [
      ['Instagram username', d.igUsername],
      ['Instagram account ID', d.igUserId],
    ];
  }
  return [
    ['Page name', d.facebookPageName],
    ['Page ID', d.facebookPageId],
    ['Page username', d.pageUsername],
  ];
}

function Fact({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt>{label}</dt>
      <dd>{children}</dd>
    </div>
  );
}

function DetailFacts({ detail: d }: { detail: ChannelDetail }) {
  return (
    <>
      <dl className="platform-facts">
        <Fact label="Status">
          <Tone tone={connectionStatusTone(d.status)}>{spaced(d.status)}</Tone>
          {d.environment ? ` (${d.environment})` : null}
        </Fact>
        {identifiers(d).map(([label, value]) => (
          <Fact key={label} label={label}>
            {orNotSet(value)}
          </Fact>
        ))}
        <Fact label="Message traffic">
          <span className="platform-cell-stack">
            <span>{`${d.messageCountInbound} inbound / ${d.messageCountOutbound} outbound`}</span>
            <span>{`Last activity: ${formatDateTime(d.lastMessageAt)}`}</span>
          </span>
        </Fact>
        <Fact label="Failed provider attempts">
          <span className="platform-cell-stack">
            <span>{d.failedAttemptCount}</span>
            {d.lastErrorCode ? <span>{`Last error: ${d.lastErrorCode} - ${d.lastErrorDetail ?? ''}`}</span> : null}
          </span>
        </Fact>
      </dl>
      {d.recentProviderErrors.length > 0 ? (
        <section className="platform-provider-errors" aria-label="Recent provider errors">
          <h3 className="platform-subhead">Recent provider errors</h3>
          <ul>
            {d.recentProviderErrors.map((e) => (
              <li key={e.id}>{`${formatDateTime(e.attemptedAt)}: ${e.errorCode ?? 'unknown'} - ${e.errorSummary ?? 'No summary'}`}</li>
            ))}
          </ul>
        </section>
      ) : null}
    </>
  );
}

function DetailBody({ connection }: { connection: ChannelConnection }) {
  const loaded = useLoad(`${connection.channel}/${connection.id}`, () => channelsService.getChannelDetail(connection.channel, connection.id), FAILURE);
  const detail = loaded.loading ? undefined : loaded.data;
  return (
    <>
      <Dialog.Title className="confirm-title">{(detail ?? connection).displayName || 'Connection details'}</Dialog.Title>
      <Dialog.Description className="confirm-description">{`${connection.workspaceName} (${connection.workspaceSlug})`}</Dialog.Description>
      {loaded.loading ? <p className="platform-hint">Loading connection...</p> : null}
      {!loaded.loading && (loaded.error || !detail) ? (
        <p className="platform-error" role="alert">
          {FAILURE}
        </p>
      ) : null}
      {detail ? <DetailFacts detail={detail} /> : null}
    </>
  );
}

export function ChannelDetailDialog({ connection, onClose }: { connection: ChannelConnection | undefined; onClose: () => void }) {
  return (
    <Dialog.Root
      open={connection !== undefined}
      onOpenChange={(next) => {
        if (!next) onClose();
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="confirm-veil" />
        <Dialog.Content className="confirm-dialog platform-dialog">
          {connection ? <DetailBody key={`${connection.channel}/${connection.id}`} connection={connection} /> : null}
          <div className="confirm-actions">
            <Dialog.Close className="btn btn-secondary">Close</Dialog.Close>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
