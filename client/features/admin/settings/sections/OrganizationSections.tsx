import { useEffect, useMemo, useState, type ChangeEvent } from 'react';
import { useAppStore } from '../../../../core/store/appStore';
import { FormField } from '../../../../ui/FormField';
import { AuditNote, SettingsCard, StatusRow, StatusTile, StatusTiles } from '../../../../ui/settings';
import { useSettingsFrame } from '../frameContext';
import { businessHoursProblem, dayLabel, WEEKDAYS, type BusinessHoursEntry, type OrganizationSettings } from '../model';
import { useWorkingCopy } from './useWorkingCopy';

const WORKSPACE_PREFIX = 'app.quorvia.com/';

const DATE_FORMATS = ['DD/MM/YYYY', 'MM/DD/YYYY', 'YYYY-MM-DD'];

const generalFields = (s: OrganizationSettings, orgName: string) => ({
  organizationName: s.organizationName || orgName,
  workspaceName: s.workspaceName,
  supportEmail: s.supportEmail,
  supportPhone: s.supportPhone,
  country: s.country,
  currency: s.currency,
  timezone: s.timezone,
  locale: s.locale,
  dateFormat: s.dateFormat,
  timeFormat: s.timeFormat,
  weekStartsOn: s.weekStartsOn,
});

type General = ReturnType<typeof generalFields>;

function Input({ value, onChange, ...rest }: { value: string; onChange(v: string): void } & Omit<React.InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange'>) {
  return <input className="input" value={value} onChange={(e: ChangeEvent<HTMLInputElement>) => onChange(e.target.value)} {...rest} />;
}

type SelectProps = { value: string; onChange(v: string): void; options: readonly (readonly [string, string])[] } & Omit<React.SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange'>;

/** `rest` carries the id and aria attributes the form field gives its control. */
function Select({ value, onChange, options, ...rest }: SelectProps) {
  return (
    <select className="input" value={value} onChange={(e) => onChange(e.target.value)} {...rest}>
      {options.map(([v, label]) => (
        <option key={v} value={v}>
          {label}
        </option>
      ))}
    </select>
  );
}

function useStoredGeneral(): General {
  const settings = useAppStore((s) => s.organizationSettings);
  const orgName = useAppStore((s) => s.session?.organization.name ?? '');
  return useMemo(() => generalFields(settings, orgName), [settings, orgName]);
}

function workspaceUrl(workspaceName: string, orgName: string): string {
  if (workspaceName) return `${WORKSPACE_PREFIX}${workspaceName}`;
  if (orgName) return `${WORKSPACE_PREFIX}${orgName.toLowerCase().replace(/\s+/g, '-')}`;
  return 'N/A';
}

function GeneralForm() {
  const stored = useStoredGeneral();
  const orgName = useAppStore((s) => s.session?.organization.name ?? '');
  const loading = useAppStore((s) => s.settingsState === 'loading');
  const save = useAppStore((s) => s.saveOrganizationSettings);
  const { values, changed, edit, reset } = useWorkingCopy(stored);
  const [error, setError] = useState<string | undefined>();
  const frame = useSettingsFrame();
  useEffect(() => frame.reportDirty(changed), [changed]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = (patch: Partial<General>) => {
    setError(undefined);
    edit(patch);
  };
  const submit = async () => {
    try {
      await save(values);
      reset();
    } catch (failure) {
      setError(failure instanceof Error && failure.message ? failure.message : 'Failed to save.');
    }
  };
  return (
    <form className="settings-section" aria-label="General settings" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h3>General settings</h3>
      <p className="settings-hint">Manage your organization profile, contact details, and regional preferences.</p>
      {error ? <p className="settings-alert" role="alert">{error}</p> : null}
      <SettingsCard title="Organization identity">
        <div className="settings-form-grid">
          <FormField label="Organization name" hint="Shown in notifications, reports, and emails.">
            <Input value={values.organizationName} placeholder="e.g. Acme Commerce" onChange={(v) => set({ organizationName: v })} />
          </FormField>
          <FormField label="Workspace URL" aside=" Set at registration" hint="Workspace URL cannot be changed after registration.">
            <input className="input" readOnly value={workspaceUrl(values.workspaceName, orgName)} />
          </FormField>
        </div>
      </SettingsCard>
      <SettingsCard title="Support contact">
        <div className="settings-form-grid">
          <FormField label="Support email"><Input type="email" value={values.supportEmail} onChange={(v) => set({ supportEmail: v })} /></FormField>
          <FormField label="Support phone"><Input type="tel" placeholder="+254 700 000 000" value={values.supportPhone} onChange={(v) => set({ supportPhone: v })} /></FormField>
        </div>
      </SettingsCard>
      <SettingsCard title="Regional & localization">
        <div className="settings-form-grid">
          <FormField label="Country"><Input placeholder="Kenya" value={values.country} onChange={(v) => set({ country: v })} /></FormField>
          <FormField label="Currency"><Input placeholder="KES" value={values.currency} onChange={(v) => set({ currency: v })} /></FormField>
          <FormField label="Timezone"><Input placeholder="Africa/Nairobi" value={values.timezone} onChange={(v) => set({ timezone: v })} /></FormField>
          <FormField label="Locale"><Input placeholder="en-KE" value={values.locale} onChange={(v) => set({ locale: v })} /></FormField>
        </div>
      </SettingsCard>
      <SettingsCard title="Date & time display">
        <DateTimeFields values={values} set={set} />
      </SettingsCard>
      {changed ? (
        <div className="settings-actions">
          <button type="button" className="btn btn-secondary" onClick={reset}>Discard</button>
          <button type="submit" className="btn btn-primary" disabled={loading}>{loading ? 'Saving…' : 'Save changes'}</button>
        </div>
      ) : null}
    </form>
  );
}

function DateTimeFields({ values, set }: { values: Pick<General, 'dateFormat' | 'timeFormat' | 'weekStartsOn'>; set(p: Partial<General>): void }) {
  return (
    <div className="settings-form-grid">
      <FormField label="Date format"><Select value={values.dateFormat} onChange={(v) => set({ dateFormat: v })} options={DATE_FORMATS.map((f) => [f, f] as const)} /></FormField>
      <FormField label="Time format"><Select value={values.timeFormat} onChange={(v) => set({ timeFormat: v })} options={[['24h', '24-hour'], ['12h', '12-hour (AM/PM)']]} /></FormField>
      <FormField label="Week starts on"><Select value={values.weekStartsOn} onChange={(v) => set({ weekStartsOn: v })} options={[['monday', 'Monday'], ['sunday', 'Sunday']]} /></FormField>
    </div>
  );
}

export function ProfileSection() {
  return (
    <>
      <GeneralForm />
      <section className="settings-section" aria-label="Workspace identity and audit">
        <h3>Workspace identity and audit</h3>
        <StatusTiles>
          <StatusTile label="Workspace logo" value="Planned" detail="Logo upload needs media storage and validation." tone="warning" />
          <StatusTile label="Brand color" value="Planned" detail="Theme tokens are not organization-scoped yet." tone="warning" />
          <StatusTile label="Public support name" value="Uses organization name" detail="Separate public sender identity is not implemented yet." />
        </StatusTiles>
        <SettingsCard title="Branding controls">
          <StatusRow label="Logo upload" detail="Requires backend media upload and image scanning before it can be enabled." />
          <StatusRow label="Brand color" detail="Would apply to outbound templates and customer-facing surfaces once those exist." />
          <StatusRow label="Public support display name" detail="Useful for email/SMS later; currently Quorvia uses organization identity." status="Read-only" tone="neutral" />
        </SettingsCard>
        <AuditNote label="Organization identity" permission="settings.manage_general" />
      </section>
    </>
  );
}

export function LocalizationSection() {
  const stored = useStoredGeneral();
  const loading = useAppStore((s) => s.settingsState === 'loading');
  const save = useAppStore((s) => s.saveOrganizationSettings);
  const { values, changed, edit, reset } = useWorkingCopy(stored);
  const submit = async () => {
    const { country, currency, timezone, locale, dateFormat, timeFormat, weekStartsOn } = values;
    try {
      await save({ country, currency, timezone, locale, dateFormat, timeFormat, weekStartsOn });
      reset();
    } catch {
      // The failure is reported by the store's state; the edits stay.
    }
  };
  return (
    <form className="settings-section" aria-label="Regional and localization" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h3>Regional and localization</h3>
      <div className="settings-form-grid">
        <FormField label="Country"><Input value={values.country} onChange={(v) => edit({ country: v })} /></FormField>
        <FormField label="Default currency"><Input value={values.currency} maxLength={5} onChange={(v) => edit({ currency: v.toUpperCase().slice(0, 5) })} /></FormField>
        <FormField label="Organization timezone"><Input value={values.timezone} onChange={(v) => edit({ timezone: v })} /></FormField>
        <FormField label="Locale"><Input value={values.locale} onChange={(v) => edit({ locale: v })} /></FormField>
      </div>
      <DateTimeFields values={values} set={edit} />
      <div className="settings-actions">
        <button type="button" className="btn btn-secondary" onClick={reset}>Cancel</button>
        <button type="submit" className="btn btn-primary" disabled={!changed || loading}>{loading ? 'Saving...' : 'Save localization'}</button>
      </div>
    </form>
  );
}

export function BusinessHoursSection() {
  const stored = useAppStore((s) => s.organizationSettings.businessHours);
  const loading = useAppStore((s) => s.settingsState === 'loading');
  const save = useAppStore((s) => s.saveOrganizationSettings);
  const holder = useMemo(() => ({ rows: stored }), [stored]);
  const { values, changed, edit, reset } = useWorkingCopy(holder);
  const [message, setMessage] = useState<string | undefined>();
  const rows = WEEKDAYS.flatMap((d) => values.rows.filter((r) => r.day === d));
  const change = (day: string, patch: Partial<BusinessHoursEntry>) => {
    setMessage(undefined);
    edit({ rows: values.rows.map((r) => (r.day === day ? { ...r, ...patch } : r)) });
  };
  const submit = async () => {
    const problem = businessHoursProblem(values.rows);
    if (problem) return setMessage(problem);
    try {
      await save({ businessHours: values.rows });
      reset();
    } catch (failure) {
      setMessage(failure instanceof Error ? failure.message : 'Failed to save.');
    }
  };
  return (
    <form className="settings-section" aria-label="Business hours" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <h3>Business hours</h3>
      <p className="settings-hint">These hours are displayed as operational availability. They do not trigger automatic WhatsApp replies.</p>
      {message ? <p className="settings-alert" role="alert">{message}</p> : null}
      <div className="settings-hours">
        {rows.map((r) => (
          <div key={r.day} className="settings-hours-row">
            <label className="settings-check">
              <input type="checkbox" checked={r.enabled} onChange={(e) => change(r.day, { enabled: e.target.checked })} />
              {dayLabel(r.day)}
            </label>
            <input className="input" type="time" aria-label={`${dayLabel(r.day)} opens`} value={r.openTime} disabled={!r.enabled} onChange={(e) => change(r.day, { openTime: e.target.value })} />
            <span>to</span>
            <input className="input" type="time" aria-label={`${dayLabel(r.day)} closes`} value={r.closeTime} disabled={!r.enabled} onChange={(e) => change(r.day, { closeTime: e.target.value })} />
            <span>{r.enabled ? '' : 'Closed'}</span>
          </div>
        ))}
      </div>
      <div className="settings-actions">
        <button type="button" className="btn btn-secondary" onClick={() => { setMessage(undefined); reset(); }}>Cancel</button>
        <button type="submit" className="btn btn-primary" disabled={!changed || loading}>{loading ? 'Saving...' : 'Save business hours'}</button>
      </div>
    </form>
  );
}

export { Input, Select };
