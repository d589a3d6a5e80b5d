import { usePermissions } from '../../../core/permissions/usePermissions';
import { PermissionState } from '../../../ui/states';
import { InstagramPanel } from '../components/InstagramPanel';
import { AuditNote, LinkCard, SettingsCard, StatusRow } from '../components/SettingsBits';
import { WhatsAppPanel } from '../components/WhatsAppPanel';
import '../components/channels.css';

const PERMISSION = 'settings.manage_whatsapp';

function scrollToPanel(id: string) {
  const panel = document.getElementById(id);
  if (!panel) return;
  panel.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  panel.querySelector<HTMLElement>('h2')?.focus({ preventScroll: true });
}

function Summary() {
  return (
    <SettingsCard title="Connections" description="Manage customer messaging channels here. Credentials stay server-side and are never returned to this desktop app.">
      <div className="channels-link-cards">
        <LinkCard title="WhatsApp Cloud API" description="Review connection status, templates, and webhook subscription." onOpen={() => scrollToPanel('whatsapp-connections')} />
        <LinkCard title="Instagram" description="Review existing accounts or begin a secure Instagram Login connection." onOpen={() => scrollToPanel('instagram-connections')} />
      </div>
      <details className="channels-details">
        <summary>Other provider status</summary>
        <ul className="channels-status-rows">
          <StatusRow label="Webhooks" detail="Meta verification and subscriptions are handled server-side." status="Available" tone="success" />
          <StatusRow label="Object storage" detail="Media storage is configured by the backend." status="Managed" tone="neutral" />
          <StatusRow label="Email and SMS" detail="These channels are not configured for this workspace." status="Not configured" tone="warning" />
        </ul>
      </details>
      <AuditNote label="Integration settings" permission={PERMISSION} />
    </SettingsCard>
  );
}

/** The Integrations section of the settings screen. */
export function IntegrationsSection() {
  const { can } = usePermissions();
  if (!can(PERMISSION)) return <PermissionState permission={PERMISSION} />;
  return (
    <div className="channels-section">
      <Summary />
      <WhatsAppPanel />
      <InstagramPanel />
    </div>
  );
}

export default IntegrationsSection;
