import { ArrowLeft, FileSearch, ShieldCheck } from 'lucide-react';
import { useEffect } from 'react';
import { Link, useParams } from 'react-router';
import { useAppStore } from '../../../core/store/appStore';
import type { AuditEvent } from '../../../core/store/auditTrail';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { PageHeader, PageLayout, PageSection } from '../../../ui/PageLayout';
import { EmptyState, PermissionState } from '../../../ui/states';
import { displayValue, safeMetadata } from './masking';
import { SeverityBadge } from './severity';
import { registerAuditSlice } from './store';
import { auditTime } from './time';
import './audit.css';

registerAuditSlice();

function Fact({ label, children, code = false }: { label: string; children: string; code?: boolean }) {
  return (
    <div className="audit-fact">
      <dt>{label}</dt>
      <dd>{code ? <code className="audit-code">{children}</code> : children}</dd>
    </div>
  );
}

function ReferencePanel({ event }: { event: AuditEvent }) {
  return (
    <div className="audit-side">
      <PageSection heading="Event reference">
        <dl className="audit-facts">
          <Fact label="Event ID" code>{event.id}</Fact>
          <Fact label="Timestamp">{auditTime(event.createdAt)}</Fact>
          <Fact label="Actor">{event.actorDisplayName || 'N/A'}</Fact>
          <Fact label="Actor ID" code>{event.actorId || 'N/A'}</Fact>
        </dl>
      </PageSection>
      <PageSection heading="Integrity">
        <p className="audit-integrity">
          <ShieldCheck size={16} aria-hidden="true" />
          Audit events cannot be edited or deleted through ordinary UI. Sensitive metadata keys are masked or omitted.
        </p>
      </PageSection>
    </div>
  );
}

function ChangesSection({ event }: { event: AuditEvent }) {
  return (
    <PageSection heading="Field changes" subheading="Values are stringified through a safe display boundary.">
      {event.changes.length === 0 ? (
        <EmptyState compact title="No field changes" description="This event has no structured before/after changes." />
      ) : (
        <div className="audit-table-wrap">
          <table className="audit-table">
            <caption className="sr-only">Audit event field changes</caption>
            <colgroup>
              <col style={{ width: '28%' }} />
              <col style={{ width: '36%' }} />
              <col style={{ width: '36%' }} />
            </colgroup>
            <thead>
              <tr>
                <th scope="col">Field</th>
                <th scope="col">Before</th>
                <th scope="col">After</th>
              </tr>
            </thead>
            <tbody>
              {event.changes.map((change, index) => (
                <tr key={`${change.field}-${index}`}>
                  <td>
                    <code className="audit-code">{change.field}</code>
                  </td>
                  <td>{displayValue(change.field, change.before)}</td>
                  <td>{displayValue(change.field, change.after)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </PageSection>
  );
}

function MetadataSection({ event }: { event: AuditEvent }) {
  const rows = safeMetadata(event.metadata);
  return (
    <PageSection
      heading="Safe metadata"
      subheading="Sensitive keys such as tokens, credentials, raw payloads, and stack traces are not rendered."
    >
      {rows.length === 0 ? (
        <EmptyState compact title="No safe metadata" description="No allow-listed metadata is available for display." />
      ) : (
        <div className="audit-table-wrap">
          <table className="audit-table">
            <caption className="sr-only">Audit event metadata</caption>
            <colgroup>
              <col style={{ width: '32%' }} />
              <col style={{ width: '68%' }} />
            </colgroup>
            <thead>
              <tr>
                <th scope="col">Key</th>
                <th scope="col">Value</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.key}>
                  <td>
                    <code className="audit-code">{row.key}</code>
                  </td>
                  <td>{row.value}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </PageSection>
  );
}

/** `/app/audit/:eventId` */
export function AuditEventScreen() {
  const { eventId = '' } = useParams();
  const permissions = usePermissions();
  const canView = permissions.can('audit.view');
  const event = useAppStore((s) => s.auditEvents.find((e) => e.id === eventId));
  const held = useAppStore((s) => s.auditEvents.length);
  const state = useAppStore((s) => s.auditState);
  const load = useAppStore((s) => s.loadAuditEvents);
  const select = useAppStore((s) => s.selectAuditEvent);

  useEffect(() => {
    select(eventId);
  }, [eventId, select]);
  useEffect(() => {
    if (canView && useAppStore.getState().auditEvents.length === 0) void load();
  }, [canView, load]);

  if (!canView) {
    return (
      <PageLayout variant="detail">
        <PermissionState permission="audit.view" />
      </PageLayout>
    );
  }
  if (!event) {
    if (held === 0 && state === 'loading') {
      return (
        <PageLayout variant="detail">
          <p className="audit-loading" role="status">
            Loading audit event…
          </p>
        </PageLayout>
      );
    }
    return (
      <PageLayout variant="detail">
        <EmptyState
          icon={FileSearch}
          title="Event not found"
          description="This audit event does not exist or is not currently loaded."
          action={
            <Link className="btn btn-secondary" to="/app/audit">
              Back to audit log
            </Link>
          }
        />
      </PageLayout>
    );
  }

  return (
    <PageLayout variant="detail">
      <Link className="audit-back" to="/app/audit">
        <ArrowLeft size={14} aria-hidden="true" />
        Audit log
      </Link>
      <PageHeader
        title={event.summary || event.action}
        description="Read-only immutable audit event."
        actions={<SeverityBadge severity={event.severity} dot />}
      />
      <div className="audit-grid">
        <ReferencePanel event={event} />
        <div className="audit-main">
          <PageSection heading="Event summary">
            <dl className="audit-facts is-wide">
              <Fact label="Action" code>{event.action}</Fact>
              <Fact label="Entity type">{event.entityType.replaceAll('_', ' ')}</Fact>
              <Fact label="Entity label">{event.entityLabel || 'N/A'}</Fact>
              <Fact label="Entity reference" code>{event.entityId || 'N/A'}</Fact>
            </dl>
          </PageSection>
          <ChangesSection event={event} />
          <MetadataSection event={event} />
        </div>
      </div>
    </PageLayout>
  );
}
