import { Check, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { RelativeTime } from '../../../ui/RelativeTime';
import { StatusBadge } from '../../../ui/StatusBadge';
import { ConfigurationState, ErrorState, PermissionState } from '../../../ui/states';
import { presentError } from '../../../ui/errorPresentation';
import { copilotService } from '../api';
import { ChatCard } from '../components/ChatCard';
import type { Readiness } from '../model';
import { readinessTone } from '../rules';
import '../inbox.css';
import '../copilot.css';

const SAFETY = [
  'No AI-generated content is sent automatically.',
  'All generated replies require human review before sending.',
  'No data is transmitted until a provider is configured and enabled.',
  'AI-generated suggestions are clearly labelled.',
  'PII handling follows the configured provider retention policy.',
];

/** The load error's text: the transport's own message, or a fixed text for anything else. */
export function loadErrorText(failure: unknown): string {
  return failure instanceof Error ? failure.message : 'Copilot API unavailable.';
}

export function CopilotScreen() {
  const { can } = usePermissions();
  if (!can('copilot.use')) {
    return (
      <PageLayout>
        <PermissionState permission="copilot.use" />
      </PageLayout>
    );
  }
  return <Copilot canManage={can('copilot.manage')} />;
}

function ProviderCard({ readiness: r }: { readiness: Readiness }) {
  return (
    <section className="copilot-card" aria-label="AI Provider">
      <p className="copilot-caption">AI Provider</p>
      <h3 className="copilot-heading">{r.configured ? (r.providerType ?? 'Configured') : 'No provider configured'}</h3>
      {r.modelName ? <p className="copilot-muted">Model: {r.modelName}</p> : null}
      <div className="copilot-badges">
        <StatusBadge status={readinessTone(r.status)} label={r.status.replaceAll('_', ' ')} />
        {r.enabled ? <StatusBadge status="active" label="Enabled" size="small" dot /> : <StatusBadge status="neutral" label="Disabled" size="small" />}
      </div>
      <p>{r.message}</p>
      {r.lastErrorSummary ? <p className="copilot-error-box">{r.lastErrorSummary}</p> : null}
      <dl className="copilot-facts">
        <div>
          <dt>PII redaction</dt>
          <dd>{r.piiRedactionEnabled ? 'Enabled' : 'Disabled'}</dd>
        </div>
        {r.retentionDays !== null ? (
          <div>
            <dt>Retention</dt>
            <dd>{r.retentionDays} days</dd>
          </div>
        ) : null}
        {r.lastCheckedAt ? (
          <div>
            <dt>Last verified</dt>
            <dd>
              <RelativeTime value={r.lastCheckedAt} />
            </dd>
          </div>
        ) : null}
      </dl>
    </section>
  );
}

function SafetyCard({ readiness }: { readiness: Readiness | undefined }) {
  return (
    <section className="copilot-card" aria-labelledby="copilot-safety">
      <h3 className="copilot-heading" id="copilot-safety">
        Safety controls
      </h3>
      <ul className="copilot-safety" aria-label="Active safety controls">
        {SAFETY.map((line) => (
          <li key={line}>
            <Check size={14} aria-hidden="true" /> {line}
          </li>
        ))}
      </ul>
      <p className="copilot-muted">
        {readiness?.automaticSendEnabled === false
          ? 'Automatic sending is disabled server-side and cannot be changed from the UI.'
          : 'Automatic sending status is unavailable until the AI gateway is reachable.'}
      </p>
    </section>
  );
}

function Copilot({ canManage }: { canManage: boolean }) {
  const [readiness, setReadiness] = useState<Readiness>();
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState<string>();
  const [connecting, setConnecting] = useState(false);
  const [connectError, setConnectError] = useState<string>();

  const load = useCallback(async () => {
    setLoading(true);
    setLoadError(undefined);
    try {
      setReadiness(await copilotService.readiness());
    } catch (failure) {
      setReadiness(undefined);
      setLoadError(loadErrorText(failure));
    }
    setLoading(false);
  }, []);

  useEffect(() => {
    let live = true;
    copilotService.readiness().then(
      (r) => {
        if (!live) return;
        setReadiness(r);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!live) return;
        setLoadError(loadErrorText(failure));
        setLoading(false);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const connect = async () => {
    setConnecting(true);
    setConnectError(undefined);
    try {
      setReadiness(await copilotService.connect());
    } catch (failure) {
      setConnectError(presentError(failure).message);
    }
    setConnecting(false);
  };

  let content;
  if (loadError !== undefined) {
    content = (
      <ErrorState
        title="Provider status unavailable"
        description={loadError}
        action={
          <button type="button" className="btn btn-primary" onClick={() => void load()}>
            Retry
          </button>
        }
      />
    );
  } else if (loading) {
    content = <div className="copilot-card copilot-placeholder" aria-busy="true" />;
  } else if (!readiness) {
    content = <ConfigurationState title="AI Copilot is not configured" description="Connect the AI gateway before using this feature." />;
  } else if (!readiness.configured) {
    content = connectError ? (
      <ErrorState title="Could not connect the AI gateway" description={connectError} />
    ) : (
      <ConfigurationState
        title="AI Copilot is not connected"
        description={readiness.message}
        action={
          canManage ? (
            <button type="button" className="btn btn-primary" disabled={connecting} onClick={() => void connect()}>
              {connecting ? 'Connecting…' : 'Connect AI gateway'}
            </button>
          ) : undefined
        }
      />
    );
  } else {
    content = (
      <>
        <ProviderCard readiness={readiness} />
        {readiness.enabled ? <ChatCard /> : null}
      </>
    );
  }

  return (
    <PageLayout>
      <PageHeader
        title="AI Copilot"
        description="Provider status, safety controls, and readiness configuration."
        actions={
          <button type="button" className="btn btn-secondary" aria-label="Refresh AI Copilot status" disabled={loading} onClick={() => void load()}>
            <RefreshCw size={15} aria-hidden="true" className={loading ? 'copilot-spin' : undefined} /> Refresh
          </button>
        }
      />
      <div className="copilot-column">
        {content}
        <SafetyCard readiness={readiness} />
      </div>
    </PageLayout>
  );
}
