import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../../core/store/appStore';
import { json } from '../../../core/testing/fakeFetch';
import { renderAt, serveApi, signInWith } from '../../../core/testing/screenTesting';
import { adminManifest } from '../manifest';
import { AuditEventScreen } from './AuditEventScreen';
import { AuditLogScreen } from './AuditLogScreen';
import { DEFAULT_AUDIT_FILTERS } from './model';

const wireEvent = (id: string, over: Record<string, unknown> = {}) => ({
  id,
  actor_id: 'u-1',
  actor_display_name: 'Grace Njeri',
  action: 'customer.updated',
  entity_type: 'customer',
  entity_id: 'c-1',
  entity_label: 'Amina Otieno',
  summary: `Customer Amina Otieno was updated (${id}).`,
  changes: [],
  metadata: {},
  severity: 'info',
  created_at: '2026-06-17T10:00:00Z',
  ...over,
});

const screens = { '/app/audit': <AuditLogScreen />, '/app/audit/:eventId': <AuditEventScreen /> };

// As at start-up, the reset between tests clears this feature's fields.
useAppStore.registerWorkspaceFields(adminManifest.resetFields ?? []);

beforeEach(() => {
  useAppStore.getState().resetWorkspace();
  useAppStore.setState({ auditFilters: { ...DEFAULT_AUDIT_FILTERS } });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('audit log screen', () => {
  it('lists the events with their entity and severity and links each to its page', async () => {
    signInWith(['audit.view']);
    serveApi({
      'GET /api/v1/audit': () =>
        json([wireEvent('e-1', { severity: 'critical', entity_type: 'team_member', entity_label: 'Brian' }), wireEvent('e-2')]),
    });
    renderAt('/app/audit', screens);
    expect(await screen.findByText('2 events')).toBeInTheDocument();
    expect(screen.getByRole('table', { name: 'Audit events' })).toBeInTheDocument();
    expect(screen.getByText('Team member, Brian')).toBeInTheDocument();
    expect(screen.getByText('critical')).toHaveAttribute('data-tone', 'error');
    expect(screen.getByRole('link', { name: 'Open audit event e-1' })).toHaveAttribute('href', '/app/audit/e-1');
  });

  it('filters by actor once typing pauses and clears every filter at once', async () => {
    signInWith(['audit.view']);
    serveApi({ 'GET /api/v1/audit': () => json([wireEvent('e-1'), wireEvent('e-2', { actor_id: 'u-2' })]) });
    renderAt('/app/audit', screens);
    await screen.findByText('2 events');
    fireEvent.change(screen.getByRole('textbox', { name: 'Filter by actor' }), { target: { value: 'u-2' } });
    expect(await screen.findByText('1 event')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Clear filters' }));
    expect(await screen.findByText('2 events')).toBeInTheDocument();
    expect(screen.getByRole('textbox', { name: 'Filter by actor' })).toHaveValue('');
  });

  it('offers a retry when the load fails', async () => {
    signInWith(['audit.view']);
    let fail = true;
    serveApi({ 'GET /api/v1/audit': () => (fail ? json({ detail: 'x' }, 503) : json([wireEvent('e-1')])) });
    renderAt('/app/audit', screens);
    expect(await screen.findByText('Failed to load audit events')).toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
    expect(await screen.findByText('1 event')).toBeInTheDocument();
  });

  it('shows only the permission state without audit.view', async () => {
    signInWith(['customers.view']);
    const fake = serveApi({ 'GET /api/v1/audit': () => json([]) });
    renderAt('/app/audit', screens);
    expect(screen.getByText('You need the "audit.view" permission to view this section.')).toBeInTheDocument();
    await act(async () => undefined);
    expect(fake.calls).toHaveLength(0);
  });
});

describe('audit event page', () => {
  it('loads when nothing is held and masks secrets in changes and metadata', async () => {
    signInWith(['audit.view']);
    serveApi({
      'GET /api/v1/audit': () =>
        json([
          wireEvent('e-1', {
            changes: [
              { field: 'password_hash', before: 'old-secret', after: 'new-secret' },
              { field: 'primary_phone', before: null, after: '+254700000001' },
            ],
            metadata: { api_key: 'k-123', ip: '10.0.0.1', note: '<script>alert(1)</script>' },
          }),
        ]),
    });
    renderAt('/app/audit/e-1', screens);
    expect(await screen.findByRole('heading', { name: 'Customer Amina Otieno was updated (e-1).' })).toBeInTheDocument();
    const changes = screen.getByRole('table', { name: 'Audit event field changes' });
    expect(changes).toHaveTextContent('password_hashMaskedMasked');
    expect(changes).toHaveTextContent('primary_phoneN/A+254700000001');
    expect(changes).not.toHaveTextContent('secret');
    const metadata = screen.getByRole('table', { name: 'Audit event metadata' });
    expect(metadata).not.toHaveTextContent('api_key');
    expect(metadata).not.toHaveTextContent('k-123');
    expect(metadata).toHaveTextContent('<script>alert(1)</script>');
    expect(document.querySelector('script')).toBeNull();
  });

  it('says "Event not found" for an id it does not hold', async () => {
    signInWith(['audit.view']);
    serveApi({ 'GET /api/v1/audit': () => json([wireEvent('e-1')]) });
    renderAt('/app/audit/e-404', screens);
    await waitFor(() => expect(screen.getByText('Event not found')).toBeInTheDocument());
    expect(screen.getByRole('link', { name: 'Back to audit log' })).toHaveAttribute('href', '/app/audit');
  });

  it('shows an event appended locally without a reload', () => {
    signInWith(['audit.view']);
    serveApi({});
    const appended = useAppStore.getState().appendAuditEvent({
      action: 'customer.archived',
      entityType: 'customer',
      entityId: 'c-1',
      entityLabel: 'Amina',
      summary: 'Customer Amina was archived.',
      severity: 'warning',
    });
    renderAt(`/app/audit/${appended.id}`, screens);
    expect(screen.getByRole('heading', { name: 'Customer Amina was archived.' })).toBeInTheDocument();
    expect(screen.getByText('No field changes')).toBeInTheDocument();
    expect(screen.getByText('No safe metadata')).toBeInTheDocument();
  });
});
