import { useMemo } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import { SettingsCard, StatusRow } from '../../../../ui/settings';
import { LANDING_PAGES, NOTIFICATION_CHANNELS } from '../../preferences/model';
import { Select } from './OrganizationSections';
import { useWorkingCopy } from './useWorkingCopy';

export function NotificationsSection() {
  const entries = useAppStore((s) => s.userPreferences.notificationPreferences);
  const toggle = useAppStore((s) => s.updateNotificationPreference);
  return (
    <section className="settings-section" aria-label="Notification preferences">
      <h3>Notification preferences</h3>
      <p className="settings-hint">Desktop, sound, and email channels are simulated in this frontend-only stage.</p>
      <table className="settings-table" aria-label="Notification preferences">
        <thead>
          <tr>
            <th scope="col">Event</th>
            {NOTIFICATION_CHANNELS.map((c) => (
              <th key={c.key} scope="col">{c.label}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {entries.map((e) => (
            <tr key={e.event}>
              <td>{e.label}</td>
              {NOTIFICATION_CHANNELS.map((c) => (
                <td key={c.key}>
                  <input type="checkbox" aria-label={`${e.label} - ${c.label}`} checked={e.channels[c.key]} onChange={(ev) => void toggle(e.event, c.key, ev.target.checked)} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      <SettingsCard title="Notification routing">
        <StatusRow label="Assigned agent alerts" detail="Per-event channel preferences above control current user notifications." status="Available" tone="success" />
        <StatusRow label="Manager escalation alerts" detail="Escalation routing needs backend notification queues." />
        <StatusRow label="Team-wide announcements" detail="Broadcasting internal notifications to whole teams is not implemented yet." />
        <StatusRow label="Email summary schedule" detail="Email summary preference exists, but delivery provider jobs are not active." status="Backend later" tone="warning" />
      </SettingsCard>
    </section>
  );
}

export function AppearanceSection() {
  const prefs = useAppStore((s) => s.userPreferences);
  const save = useAppStore((s) => s.saveUserPreferences);
  const stored = useMemo(
    () => ({
      appearance: prefs.appearance,
      fontSize: prefs.fontSize,
      compactMode: prefs.compactMode,
      sidebarDefaultCollapsed: prefs.sidebarDefaultCollapsed,
      reduceMotion: prefs.reduceMotion,
      defaultLandingPage: prefs.defaultLandingPage,
    }),
    [prefs],
  );
  const { values, changed, edit, reset } = useWorkingCopy(stored);
  const submit = async () => {
    try {
      await save(values);
    } catch {
      // A failed save keeps the edits and the buttons, without a message.
    }
  };
  return (
    <form className="settings-section" aria-label="Appearance & accessibility" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h3>Appearance & accessibility</h3>
      <p className="settings-hint">Theme, density, and accessibility preferences apply immediately and are saved to your account.</p>
      <div className="settings-form-grid">
        <FormField label="Appearance">
          <Select value={values.appearance} onChange={(v) => edit({ appearance: v as typeof values.appearance })} options={[['system', 'System default'], ['light', 'Light'], ['dark', 'Dark']]} />
        </FormField>
        <FormField label="Text size">
          <Select value={values.fontSize} onChange={(v) => edit({ fontSize: v as typeof values.fontSize })} options={[['small', 'Small'], ['medium', 'Medium'], ['large', 'Large']]} />
        </FormField>
        <FormField label="Default landing page">
          <Select value={values.defaultLandingPage} onChange={(v) => edit({ defaultLandingPage: v })} options={LANDING_PAGES.map((p) => [p.value, p.label] as const)} />
        </FormField>
      </div>
      <label className="settings-check"><input type="checkbox" checked={values.compactMode} onChange={(e) => edit({ compactMode: e.target.checked })} />Compact mode</label>
      <label className="settings-check"><input type="checkbox" checked={values.sidebarDefaultCollapsed} onChange={(e) => edit({ sidebarDefaultCollapsed: e.target.checked })} />Default sidebar to collapsed</label>
      <label className="settings-check"><input type="checkbox" checked={values.reduceMotion} onChange={(e) => edit({ reduceMotion: e.target.checked })} />Reduce motion</label>
      {changed ? (
        <div className="settings-actions">
          <button type="button" className="btn btn-secondary" onClick={reset}>Discard</button>
          <button type="submit" className="btn btn-primary">Save preferences</button>
        </div>
      ) : null}
    </form>
  );
}
