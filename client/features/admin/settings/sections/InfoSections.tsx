import { useEffect } from 'react';
import { Link } from 'react-router';
import { CheckCircle2, Circle } from 'lucide-react';
import { useAppStore } from '../../../../core/store/appStore';
import { AuditNote, LinkCard, SettingsCard, StatusRow, StatusTile, StatusTiles, UnavailableNote } from '../../../../ui/settings';
import { useSettingsFrame } from '../frameContext';

/** The overview and the team section count members, invitations and roles: load what they count. */
function useTeamCounts() {
  useEffect(() => {
    const s = useAppStore.getState();
    void s.loadMembers();
    void s.loadInvitations();
    void s.loadRoles();
  }, []);
  const members = useAppStore((s) => s.members);
  const invitations = useAppStore((s) => s.invitations);
  const roles = useAppStore((s) => s.roles);
  return {
    active: members.filter((m) => m.status === 'active').length,
    pending: invitations.filter((i) => i.status === 'pending').length,
    roles: roles.length,
  };
}

export function OverviewSection() {
  const settings = useAppStore((s) => s.organizationSettings);
  const session = useAppStore((s) => s.session);
  const prefs = useAppStore((s) => s.userPreferences);
  const counts = useTeamCounts();
  const frame = useSettingsFrame();
  const openDays = settings.businessHours.filter((d) => d.enabled).length;
  const role = session?.user.role;
  const items = [
    { label: 'Organization profile', done: settings.supportEmail !== '', detail: settings.supportEmail || 'Add a support email.', to: '/app/settings/profile' },
    { label: 'Business hours', done: openDays > 0, detail: openDays > 0 ? `${openDays} open days configured.` : 'Set weekly availability.', to: '/app/settings/business-hours' },
    { label: 'Team roles', done: counts.roles > 0 && counts.active > 0, detail: `${counts.active} active members and ${counts.roles} roles.`, to: '/app/settings/team' },
    { label: 'WhatsApp integration', done: true, detail: 'API mode can manage connections.', to: '/app/settings/integrations' },
    { label: 'Security posture', done: Boolean(role), detail: role ? `Current role: ${role}.` : 'No session role available.', to: '/app/settings/security' },
  ];
  const done = items.filter((i) => i.done).length;
  return (
    <section className="settings-section" aria-label="Overview">
      <StatusTiles>
        <StatusTile label="Organization" value={session?.organization.name || settings.organizationName} detail={settings.supportEmail || 'Support email not set'} tone={settings.supportEmail ? 'success' : 'warning'} />
        <StatusTile label="WhatsApp" value="Managed in integrations" detail="Live sending remains backend-gated" />
        <StatusTile label="Users and roles" value={`${counts.active} active members`} detail={`${counts.pending} pending invitations, ${counts.roles} roles`} />
        <StatusTile label="Business hours" value={openDays > 0 ? `${openDays} open days` : 'No open days'} detail={settings.timezone} tone={openDays > 0 ? 'success' : 'warning'} />
        <StatusTile label="Appearance" value={prefs.appearance} detail={prefs.compactMode ? 'Compact interface' : 'Comfortable interface'} />
        <StatusTile label="System" value="API mode" detail="System details are read-only" tone="success" />
      </StatusTiles>
      <SettingsCard title={`Setup readiness: ${done}/${items.length}`} description="Core admin steps that make the workspace safer and easier to operate.">
        <ul className="settings-sections">
          {items.map((i) => (
            <li key={i.label} className="settings-check">
              {i.done ? <CheckCircle2 size={16} aria-label="Done" /> : <Circle size={16} aria-label="Pending" />}
              <Link to={i.to}>{i.label}</Link> <span className="settings-hint">{i.detail}</span>
            </li>
          ))}
        </ul>
      </SettingsCard>
      <SettingsCard title="Configuration shortcuts" description="Jump to the operational settings operators usually need first.">
        <LinkCard title="Organization profile" description="Support contact and workspace identity" to="/app/settings/profile" onNavigate={frame.navigate} />
        <LinkCard title="Business hours" description="Weekly operating schedule" to="/app/settings/business-hours" onNavigate={frame.navigate} />
        <LinkCard title="Integrations" description="WhatsApp, email, AI, and storage states" to="/app/settings/integrations" onNavigate={frame.navigate} />
        <LinkCard title="Security" description="Session and authentication posture" to="/app/settings/security" onNavigate={frame.navigate} />
      </SettingsCard>
      <SettingsCard title="Administrative audit posture" description="Every sensitive area now names whether it is persisted, linked to another module, or waiting for backend support.">
        <StatusTiles>
          <StatusTile label="Persisted controls" value="Available" detail="Profile, localization, business hours, workflow defaults, notifications, and appearance." tone="success" />
          <StatusTile label="Audit trail links" value="Available" detail="Sections link to Audit for supported backend events." />
          <StatusTile label="Future controls" value="Labelled" detail="Exports, billing, provider setup, AI, hard deletes, and workers stay read-only until contracts exist." tone="warning" />
        </StatusTiles>
      </SettingsCard>
    </section>
  );
}

export function TeamSection() {
  const counts = useTeamCounts();
  const role = useAppStore((s) => s.session?.user.role);
  const frame = useSettingsFrame();
  return (
    <section className="settings-section" aria-label="Team and permissions">
      <h3>Team and permissions</h3>
      <StatusTiles>
        <StatusTile label="Current role" value={role || 'Unknown'} detail="Rendered from the authenticated session." />
        <StatusTile label="Members" value={`${counts.active} active`} detail={`${counts.pending} invitations pending`} />
        <StatusTile label="Roles" value={`${counts.roles} roles`} detail="Role permissions are managed in the Roles module." />
      </StatusTiles>
      <SettingsCard title="Team defaults">
        <StatusRow label="Default owner" detail="Owner transfer is security-sensitive and remains in the Team workflow." status="Module-owned" tone="neutral" />
        <StatusRow label="Assignment fallback" detail="Persisted auto-assignment preference exists, but fallback queues need worker support." status="Partly available" tone="neutral" />
        <StatusRow label="Working queues" detail="Queue definitions are not modelled yet." />
        <StatusRow label="Risky permission review" detail="Use Roles and Audit to inspect high-risk permission changes." status="Available" tone="success" />
      </SettingsCard>
      <LinkCard title="Open Team" description="Invite, suspend, reactivate, and transfer assignments." to="/app/team" onNavigate={frame.navigate} />
      <LinkCard title="Open Roles" description="Review role permissions and high-risk access." to="/app/roles" onNavigate={frame.navigate} />
      <LinkCard title="Open Audit" description="Review security-sensitive administrative changes." to="/app/audit" onNavigate={frame.navigate} />
    </section>
  );
}

export function AutomationsAiSection() {
  const frame = useSettingsFrame();
  return (
    <section className="settings-section" aria-label="Automations and AI">
      <h3>Automations and AI</h3>
      <StatusTiles>
        <StatusTile label="Automation execution" value="Rule-managed" detail="Use Automations for enable/disable and dry-run controls." />
        <StatusTile label="AI Copilot" value="Readiness-only" detail="No fake AI responses are generated." tone="warning" />
        <StatusTile label="Automatic AI send" value="Disabled" detail="Customer messaging requires human review." tone="success" />
      </StatusTiles>
      <SettingsCard title="Provider and automation controls">
        <StatusRow label="AI provider configuration" detail="Provider keys and model routing must remain backend-only; no desktop secrets are accepted." />
        <StatusRow label="Human review before send" detail="Customer-facing AI send remains disabled until explicit review workflow exists." status="Enforced" tone="success" />
        <StatusRow label="Durable automation workers" detail="Rules can be managed, but scheduled/durable execution status is not exposed here yet." status="Partial" tone="neutral" />
        <StatusRow label="Dry-run safety" detail="Use the Automations module to validate rule output before enabling." status="Module-owned" tone="neutral" />
      </SettingsCard>
      <LinkCard title="Open Automations" description="Manage rules, validation, dry runs, and execution history." to="/app/automations" onNavigate={frame.navigate} />
      <LinkCard title="Open AI Copilot" description="Review provider readiness and safeguards." to="/app/copilot" onNavigate={frame.navigate} />
    </section>
  );
}

export function DataSection() {
  return (
    <section className="settings-section" aria-label="Data and privacy">
      <h3>Data and privacy</h3>
      <StatusTiles>
        <StatusTile label="Audit events" value="Append-only" detail="No update/delete route is exposed." tone="success" />
        <StatusTile label="Media retention" value="Worker-backed" detail="Removes bytes while preserving metadata." tone="success" />
        <StatusTile label="Data export" value="Unavailable" detail="Export endpoints are not implemented yet." tone="warning" />
        <StatusTile label="Hard delete policy" value="Unavailable" detail="No destructive customer deletion control is exposed here." tone="warning" />
      </StatusTiles>
      <SettingsCard title="Governance controls">
        <StatusRow label="Settings snapshot export" detail="A read-only export would need a signed backend endpoint; no desktop-only export is generated." />
        <StatusRow label="Workspace data export" detail="Customer, conversation, order, and audit exports are not implemented yet." />
        <StatusRow label="Attachment limits" detail="Object storage limits are backend-controlled and not surfaced as editable policy." status="Backend-controlled" tone="neutral" />
        <StatusRow label="Retention windows" detail="Media cleanup exists server-side, but customer/conversation retention policy is not configurable yet." status="Partial" tone="neutral" />
        <StatusRow label="Hard delete approval" detail="No destructive customer deletion control is exposed here." status="Unavailable" tone="warning" />
      </SettingsCard>
      <AuditNote label="Data governance" permission="settings.manage_security" />
      <UnavailableNote>Retention settings shown here are informational. This page does not delete existing customer, conversation, audit, or media data.</UnavailableNote>
    </section>
  );
}

export function SystemSection() {
  return (
    <section className="settings-section" aria-label="Advanced and system information">
      <h3>Advanced and system information</h3>
      <StatusTiles>
        <StatusTile label="Desktop auth mode" value="API" detail="Selected at build/runtime boundary." tone="success" />
        <StatusTile label="Meta live send" value="Disabled by policy" detail="Requires backend live-mode flags and operator approval." tone="success" />
        <StatusTile label="Backend version" value="Available at /version" detail="Read-only public provenance endpoint." />
        <StatusTile label="Database readiness" value="Available at /ready" detail="Read-only dependency probe; no credentials exposed." />
      </StatusTiles>
      <SettingsCard title="Diagnostics">
        <StatusRow label="Queue readiness" detail="Worker/queue health is not exposed to the desktop app yet." />
        <StatusRow label="Background jobs" detail="Scheduled automation and export job status needs backend observability endpoints." />
        <StatusRow label="Storage readiness" detail="Media storage readiness is backend-controlled; no credentials are displayed here." status="Backend-controlled" tone="neutral" />
        <StatusRow label="Provider payload inspector" detail="Raw provider payloads and stack traces are intentionally hidden from the app." status="Blocked by policy" tone="success" />
      </SettingsCard>
      <UnavailableNote>Raw environment variables, connection strings, stack traces, and provider payloads are intentionally not displayed.</UnavailableNote>
    </section>
  );
}
