import { useMemo, useState } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import { AuditNote, LinkCard, SettingsCard, StatusRow, StatusTile, StatusTiles, UnavailableNote } from '../../../../ui/settings';
import { useSettingsFrame } from '../frameContext';
import { Input, Select } from './OrganizationSections';
import { useWorkingCopy } from './useWorkingCopy';

function useSave() {
  const loading = useAppStore((s) => s.settingsState === 'loading');
  const save = useAppStore((s) => s.saveOrganizationSettings);
  // Only the Organization form reports a failed save; here the edits simply stay.
  return { loading, save: (input: Parameters<typeof save>[0]) => save(input).catch(() => undefined) };
}

export function CustomersSection() {
  const stored = useAppStore((s) => s.organizationSettings.customerArchiveBehavior);
  const { loading, save } = useSave();
  const [choice, setChoice] = useState<string | undefined>();
  const value = choice ?? stored;
  return (
    <section className="settings-section" aria-label="Customer management">
      <h3>Customer management</h3>
      <SettingsCard title="Duplicate detection" description="Current backend customer validation checks normalized primary phone numbers.">
        <StatusTiles>
          <StatusTile label="Strategy" value="Telephone" detail="Email-only duplicate rules are not implemented yet." tone="success" />
        </StatusTiles>
        <StatusRow label="Merge policy" detail="Customer merge endpoints are not exposed yet, so merge decisions stay manual." />
        <StatusRow label="Reference-number rules" detail="Customer reference number generation is not organization-configurable yet." />
      </SettingsCard>
      <SettingsCard title="Archive behavior">
        <FormField label="Archived customers in lists">
          <Select value={value} onChange={setChoice} options={[['hide', 'Hide from lists'], ['show', 'Show with archived label']]} />
        </FormField>
        <div className="settings-actions">
          <button type="button" className="btn btn-primary" disabled={value === stored || loading} onClick={() => void save({ customerArchiveBehavior: value }).then(() => setChoice(undefined))}>
            Save customer rules
          </button>
        </div>
      </SettingsCard>
      <SettingsCard title="Fields, tags, and segmentation">
        <StatusRow label="Required customer fields" detail="The customer form owns required-field validation today." status="Module-owned" tone="neutral" />
        <StatusRow label="Custom fields" detail="Schema builder and typed custom fields require a backend contract." />
        <StatusRow label="Tag governance" detail="Tag creation is currently inline in customer workflows, not centrally governed." />
      </SettingsCard>
      <AuditNote label="Customer rules" permission="settings.manage_workflows" />
    </section>
  );
}

export function InboxSection() {
  const settings = useAppStore((s) => s.organizationSettings);
  const stored = useMemo(
    () => ({ autoAssign: settings.autoAssign, defaultConversationStatus: settings.defaultConversationStatus, allowTicketCreationFromInbox: settings.allowTicketCreationFromInbox }),
    [settings],
  );
  const { values, edit } = useWorkingCopy(stored);
  const { loading, save } = useSave();
  return (
    <section className="settings-section" aria-label="Inbox and conversations">
      <h3>Inbox and conversations</h3>
      <FormField label="Default conversation status">
        <Select value={values.defaultConversationStatus} onChange={(v) => edit({ defaultConversationStatus: v })} options={[['open', 'Open'], ['pending', 'Pending']]} />
      </FormField>
      <label className="settings-check"><input type="checkbox" checked={values.autoAssign} onChange={(e) => edit({ autoAssign: e.target.checked })} />Auto-assignment preference</label>
      <label className="settings-check"><input type="checkbox" checked={values.allowTicketCreationFromInbox} onChange={(e) => edit({ allowTicketCreationFromInbox: e.target.checked })} />Allow ticket creation from Inbox</label>
      <SettingsCard title="Conversation rules">
        <StatusRow label="Reopen window" detail="A time-bound reopen policy is not enforced by the backend yet." />
        <StatusRow label="Auto-close after inactivity" detail="Automatic closure needs scheduled workers before it can be enabled." />
        <StatusRow label="Required resolution note" detail="Ticket close-note policy is saved under Tasks & tickets; conversation-level close notes are not separate yet." status="Partly available" tone="neutral" />
        <StatusRow label="Outbound auto-replies" detail="Auto-replies are intentionally unavailable until provider and consent rules exist." />
      </SettingsCard>
      <UnavailableNote>Automatic assignment workers and outbound auto-replies are not enabled by these settings.</UnavailableNote>
      <div className="settings-actions">
        <button type="button" className="btn btn-primary" disabled={loading} onClick={() => void save(values)}>{loading ? 'Saving...' : 'Save inbox defaults'}</button>
      </div>
    </section>
  );
}

export function CommerceSection() {
  const currency = useAppStore((s) => s.organizationSettings.currency);
  const frame = useSettingsFrame();
  return (
    <section className="settings-section" aria-label="Orders and commerce">
      <h3>Orders and commerce</h3>
      <StatusTiles>
        <StatusTile label="Default currency" value={currency} detail="Used by current commerce formatting and persisted settings." tone="success" />
        <StatusTile label="Order numbers" value="ORD-YYYY-NNNNNN" detail="Generated server-side with row locking." tone="success" />
        <StatusTile label="Live payments" value="Unavailable" detail="Payment gateways are not implemented." tone="warning" />
      </StatusTiles>
      <SettingsCard title="Order defaults">
        <StatusRow label="Tax label and rate" detail="Tax configuration is not represented in the order API yet." />
        <StatusRow label="Delivery fee label" detail="Delivery fees exist per order, but workspace-level defaults are not persisted yet." />
        <StatusRow label="Fulfillment statuses" detail="Current statuses are code-defined; custom status workflow is planned." />
        <StatusRow label="Cancellation reasons" detail="Reason catalogue needs a backend table before it can be enforced." />
      </SettingsCard>
      <LinkCard title="Products" description="Manage availability, stock, and catalogue membership." to="/app/products" onNavigate={frame.navigate} />
      <LinkCard title="Catalogues" description="Manage product lists and publication readiness." to="/app/catalogues" onNavigate={frame.navigate} />
      <LinkCard title="Orders" description="Review order status and fulfilment controls." to="/app/orders" onNavigate={frame.navigate} />
      <AuditNote label="Commerce configuration" permission="settings.manage_workflows" />
    </section>
  );
}

const inRange = (n: number, lo: number, hi: number) => Number.isInteger(n) && n >= lo && n <= hi;

export function TasksTicketsSection() {
  const settings = useAppStore((s) => s.organizationSettings);
  const stored = useMemo(
    () => ({
      defaultTicketPriority: settings.defaultTicketPriority,
      defaultTicketCategory: settings.defaultTicketCategory,
      slaHours: String(settings.slaHours || 24),
      firstResponseMinutes: String(settings.firstResponseMinutes || 60),
      requireNotesOnClose: settings.requireNotesOnClose,
    }),
    [settings],
  );
  const { values, edit } = useWorkingCopy(stored);
  const { loading, save } = useSave();
  const sla = Number(values.slaHours);
  const first = Number(values.firstResponseMinutes);
  const valid = inRange(sla, 1, 168) && inRange(first, 1, 1440);
  const submit = () => {
    if (!valid) return;
    void save({ ...values, slaHours: sla, firstResponseMinutes: first });
  };
  return (
    <form className="settings-section" aria-label="Tasks and tickets" onSubmit={(e) => { e.preventDefault(); submit(); }}>
      <h3>Tasks and tickets</h3>
      <div className="settings-form-grid">
        <FormField label="Default ticket priority">
          <Select value={values.defaultTicketPriority} onChange={(v) => edit({ defaultTicketPriority: v })} options={[['low', 'Low'], ['normal', 'Normal'], ['high', 'High'], ['urgent', 'Urgent']]} />
        </FormField>
        <FormField label="Default ticket category"><Input value={values.defaultTicketCategory} onChange={(v) => edit({ defaultTicketCategory: v })} /></FormField>
        <FormField label="SLA warning window, hours" error={inRange(sla, 1, 168) ? null : 'Enter 1 to 168 hours.'}>
          <Input type="number" min={1} max={168} value={values.slaHours} onChange={(v) => edit({ slaHours: v })} />
        </FormField>
        <FormField label="First response target, minutes" error={inRange(first, 1, 1440) ? null : 'Enter 1 to 1440 minutes.'}>
          <Input type="number" min={1} max={1440} value={values.firstResponseMinutes} onChange={(v) => edit({ firstResponseMinutes: v })} />
        </FormField>
      </div>
      <label className="settings-check"><input type="checkbox" checked={values.requireNotesOnClose} onChange={(e) => edit({ requireNotesOnClose: e.target.checked })} />Require notes before closing tickets</label>
      <UnavailableNote>SLA values are persisted and surfaced, but automatic SLA enforcement is still limited to supported dashboard calculations.</UnavailableNote>
      <div className="settings-actions">
        <button type="submit" className="btn btn-primary" disabled={loading || !valid}>{loading ? 'Saving...' : 'Save ticket defaults'}</button>
      </div>
    </form>
  );
}
