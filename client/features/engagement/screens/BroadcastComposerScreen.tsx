import { ArrowLeft, Lock } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { Link, useNavigate } from 'react-router';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { EmptyState } from '../../../ui/states';
import { assetOptionText, channelService, type Connection, type MediaAsset, type PickableCustomer, type ProviderTemplate } from '../channels';
import { Notice } from '../components/Notice';
import '../components/engagement.css';
import { labelOf, TEMPLATE_CATEGORIES, type AudienceType, type DeliveryMode } from '../model';
import { registerEngagementSlice } from '../register';
import { buildDraft, validateDraft, type DraftForm } from '../rules';

registerEngagementSlice();

const EMPTY_FORM: DraftForm = {
  name: '',
  description: '',
  channel: 'whatsapp_mock',
  deliveryMode: 'whatsapp_mock',
  purpose: 'marketing',
  audienceType: 'all_customers',
  customerIds: [],
  messageBody: '',
  variables: {},
  recordConsent: false,
};

const AUDIENCES: { value: AudienceType; title: string; text: string }[] = [
  { value: 'all_customers', title: 'All customers', text: 'Audience is calculated by the backend when the draft is created.' },
  { value: 'segment', title: 'Saved segment', text: 'Use a saved segment. The displayed estimate is persisted segment metadata.' },
  { value: 'selected_customers', title: 'Selected customers', text: 'Choose specific customer records you are authorized to access.' },
];

const VARIABLE_SOURCES = [
  { value: 'customer.display_name', label: 'Customer name' },
  { value: 'customer.phone', label: 'Customer phone' },
  { value: 'customer.email', label: 'Customer email' },
  { value: 'literal:ORD-1002', label: 'Literal value' },
];

type Cloud = {
  connections: Connection[];
  templates: ProviderTemplate[];
  media: MediaAsset[];
  unavailable: boolean;
  templateError?: string;
  mediaError?: string;
};

/** `/app/broadcasts/new` */
export function BroadcastComposerScreen() {
  const permissions = usePermissions();
  const canCreate = permissions.can('broadcasts.create');
  const navigate = useNavigate();
  const templates = useAppStore((s) => s.templates);
  const segments = useAppStore((s) => s.segments);
  const createBroadcast = useAppStore((s) => s.createBroadcast);
  const [form, setForm] = useState<DraftForm>(EMPTY_FORM);
  const [errors, setErrors] = useState<Record<string, string>>({});
  const [failure, setFailure] = useState<string>();
  const [creating, setCreating] = useState(false);
  const [customers, setCustomers] = useState<PickableCustomer[]>([]);
  const [cloud, setCloud] = useState<Cloud>({ connections: [], templates: [], media: [], unavailable: false });
  const chosen = cloud.templates.find((t) => t.id === form.providerTemplateId);

  const change = <K extends keyof DraftForm>(key: K, value: DraftForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const listTemplates = async (connectionId: string) => {
    try {
      const list = await channelService.templates(connectionId);
      setCloud((c) => ({ ...c, templates: list }));
    } catch {
      setCloud((c) => ({ ...c, templateError: 'Template sync is unavailable.' }));
    }
  };

  useEffect(() => {
    if (!canCreate) return;
    const st = useAppStore.getState();
    void st.loadTemplates().catch(() => undefined);
    void st.loadSegments().catch(() => undefined);
    // The selected-customers list offers what it loads here, not what another screen left behind.
    channelService.customers().then(setCustomers, () => setCustomers([]));
    channelService.connections().then(
      (list) => {
        const first = list.find((c) => c.status === 'active') ?? list[0];
        setCloud((c) => ({ ...c, connections: list }));
        if (first) {
          setForm((f) => ({ ...f, whatsappConnectionId: first.id }));
          void listTemplates(first.id);
        }
      },
      () => setCloud((c) => ({ ...c, unavailable: true })),
    );
  }, [canCreate]);

  const chooseConnection = (id: string) => {
    setForm((f) => {
      const { providerTemplateId: _t, mediaAssetId: _m, ...rest } = f;
      return id ? { ...rest, whatsappConnectionId: id } : rest;
    });
    setCloud((c) => {
      const { templateError: _te, mediaError: _me, ...rest } = c;
      return { ...rest, templates: [], media: [] };
    });
    if (id) void listTemplates(id);
  };

  const chooseProviderTemplate = (id: string) => {
    const t = cloud.templates.find((x) => x.id === id);
    setForm((f) => {
      const { mediaAssetId: _m, ...rest } = f;
      if (!t) return rest;
      const variables: Record<string, string> = {};
      for (const name of t.variableSchema) variables[name] = name === '1' ? 'customer.display_name' : 'literal:ORD-1002';
      return {
        ...rest,
        providerTemplateId: id,
        messageBody: t.bodyText,
        purpose: t.category.toUpperCase() === 'UTILITY' ? 'utility' : 'marketing',
        variables,
      };
    });
    if (t?.requiredMediaType) {
      channelService.media(t.requiredMediaType).then(
        (media) => setCloud((c) => ({ ...c, media })),
        () => setCloud((c) => ({ ...c, mediaError: 'Media assets are unavailable.' })),
      );
    }
  };

  const chooseInternalTemplate = (id: string) => {
    const t = templates.find((x) => x.id === id);
    setForm((f) => {
      const { templateId: _t, ...rest } = f;
      return t ? { ...rest, templateId: id, messageBody: t.body } : rest;
    });
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (creating) return;
    const problems = validateDraft(form, chosen?.requiredMediaType);
    setErrors(problems);
    if (Object.keys(problems).length > 0) return;
    setCreating(true);
    setFailure(undefined);
    try {
      const draft = buildDraft(form);
      if (form.deliveryMode === 'whatsapp_cloud_template' && form.audienceType === 'selected_customers' && form.recordConsent) {
        await Promise.all(form.customerIds.map((id) => channelService.recordConsent(id, form.purpose)));
      }
      const record = await createBroadcast(draft);
      navigate(`/app/broadcasts/${encodeURIComponent(record.id)}`);
    } catch {
      setFailure('Could not create the broadcast draft. Check the details and try again.');
    } finally {
      setCreating(false);
    }
  };

  if (!canCreate) {
    return (
      <PageLayout variant="form">
        <PageHeader title="New broadcast" />
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to create broadcasts." />
      </PageLayout>
    );
  }

  const cloudMode = form.deliveryMode === 'whatsapp_cloud_template';
  const toggleCustomer = (id: string) =>
    change('customerIds', form.customerIds.includes(id) ? form.customerIds.filter((c) => c !== id) : [...form.customerIds, id]);

  return (
    <PageLayout variant="form">
      <Link className="eng-back" to="/app/broadcasts">
        <ArrowLeft size={14} aria-hidden="true" />
        Broadcasts
      </Link>
      <PageHeader title="New broadcast" description="Create a reviewed broadcast draft. Live WhatsApp sending remains disabled." />
      <Notice label="Live sending is disabled.">
        <strong>Live sending is disabled.</strong> META_LIVE_MODE=false and META_ALLOW_LIVE_SEND=false. This page cannot send,
        schedule, or bypass the live-send gate.
      </Notice>
      {cloud.unavailable ? (
        <Notice label="WhatsApp unavailable">
          <strong>WhatsApp unavailable</strong> WhatsApp configuration is unavailable.
        </Notice>
      ) : null}
      <form className="eng-form" onSubmit={(e) => void submit(e)} noValidate>
        <section className="eng-section" aria-labelledby="bc-details">
          <h2 id="bc-details">Details</h2>
          <FormField label="Broadcast name" required error={errors.name}>
            <input className="input" value={form.name} onChange={(e) => change('name', e.target.value)} />
          </FormField>
          <FormField label="Delivery mode" hint="Creating a draft does not send messages.">
            <select className="input" value={form.deliveryMode} onChange={(e) => change('deliveryMode', e.target.value as DeliveryMode)}>
              <option value="whatsapp_mock">Simulated draft</option>
              <option value="whatsapp_cloud_template">WhatsApp Cloud template draft</option>
            </select>
          </FormField>
          <FormField label="Description">
            <textarea className="input eng-textarea" rows={2} value={form.description} onChange={(e) => change('description', e.target.value)} />
          </FormField>
        </section>

        <section className="eng-section" aria-labelledby="bc-audience">
          <h2 id="bc-audience">Audience</h2>
          <p className="eng-muted">Recipient counts are finalized by the backend during broadcast creation.</p>
          <div className="eng-radio-cards" role="radiogroup" aria-label="Audience">
            {AUDIENCES.map((a) => (
              <label key={a.value} className="eng-radio-card">
                <input type="radio" name="audience" checked={form.audienceType === a.value} onChange={() => change('audienceType', a.value)} />
                <span>
                  <strong>{a.title}</strong>
                  <span className="eng-muted">{a.text}</span>
                </span>
              </label>
            ))}
          </div>
          {form.audienceType === 'segment' ? (
            <FormField label="Segment" error={errors.segmentId}>
              <select className="input" value={form.segmentId ?? ''} onChange={(e) => change('segmentId', e.target.value || undefined)}>
                <option value="">Select a segment</option>
                {segments.map((s) => (
                  <option key={s.id} value={s.id}>
                    {`${s.name} (${s.estimatedCount === undefined ? 'unknown' : s.estimatedCount.toLocaleString('en-KE')} persisted estimate)`}
                  </option>
                ))}
              </select>
            </FormField>
          ) : null}
          {form.audienceType === 'selected_customers' ? (
            <fieldset className="eng-section" aria-describedby={errors.customerIds ? 'bc-customers-error' : undefined}>
              <legend>{`Selected customers (${form.customerIds.length})`}</legend>
              {customers.length === 0 ? (
                <p className="eng-muted">
                  <strong>No customers available</strong> Audience selection is unavailable until customers load.
                </p>
              ) : (
                <div className="eng-checklist">
                  {customers.map((c) => (
                    <label key={c.id}>
                      <input type="checkbox" checked={form.customerIds.includes(c.id)} onChange={() => toggleCustomer(c.id)} /> {c.name}{' '}
                      <span className="eng-muted">{c.phone}</span>
                    </label>
                  ))}
                </div>
              )}
              {errors.customerIds ? (
                <p id="bc-customers-error" className="form-field-error" role="alert">
                  {errors.customerIds}
                </p>
              ) : null}
            </fieldset>
          ) : null}
        </section>

        <section className="eng-section" aria-labelledby="bc-content">
          <h2 id="bc-content">Template and content</h2>
          {cloudMode ? (
            <>
              <FormField label="WhatsApp connection" error={errors.whatsappConnectionId}>
                <select className="input" value={form.whatsappConnectionId ?? ''} onChange={(e) => chooseConnection(e.target.value)}>
                  <option value="">Select connection</option>
                  {cloud.connections.map((c) => (
                    <option key={c.id} value={c.id}>{`${c.displayName} (${c.status})`}</option>
                  ))}
                </select>
              </FormField>
              <FormField label="Approved provider template" error={errors.providerTemplateId ?? cloud.templateError}>
                <select className="input" value={form.providerTemplateId ?? ''} onChange={(e) => chooseProviderTemplate(e.target.value)}>
                  <option value="">Select synced approved template</option>
                  {cloud.templates.map((t) => (
                    <option key={t.id} value={t.id}>
                      {`${t.name} (${[t.language, t.category, t.requiredMediaType ? `${t.requiredMediaType} header` : ''].filter(Boolean).join(', ')})`}
                    </option>
                  ))}
                </select>
              </FormField>
              {chosen?.requiredMediaType ? (
                <FormField label={`${chosen.requiredMediaType} header asset`} error={errors.mediaAssetId ?? cloud.mediaError}>
                  <select className="input" value={form.mediaAssetId ?? ''} onChange={(e) => change('mediaAssetId', e.target.value || undefined)}>
                    <option value="">Select clean media asset</option>
                    {cloud.media.map((m) => (
                      <option key={m.id} value={m.id}>
                        {assetOptionText(m)}
                      </option>
                    ))}
                  </select>
                </FormField>
              ) : null}
              {Object.keys(form.variables).map((name) => (
                <FormField key={name} label={`Variable ${name}`}>
                  <select
                    className="input"
                    value={form.variables[name]}
                    onChange={(e) => change('variables', { ...form.variables, [name]: e.target.value })}
                  >
                    <option value="">Select source</option>
                    {VARIABLE_SOURCES.map((v) => (
                      <option key={v.value} value={v.value}>
                        {v.label}
                      </option>
                    ))}
                  </select>
                </FormField>
              ))}
              {form.audienceType === 'selected_customers' && form.customerIds.length > 0 ? (
                <label>
                  <input type="checkbox" checked={form.recordConsent} onChange={(e) => change('recordConsent', e.target.checked)} /> Record
                  opt-in consent for selected recipients before creating.
                </label>
              ) : null}
            </>
          ) : (
            <FormField label="Internal template" hint="Selecting a template fills the message body below.">
              <select className="input" value={form.templateId ?? ''} onChange={(e) => chooseInternalTemplate(e.target.value)}>
                <option value="">No template - write custom content</option>
                {templates.map((t) => (
                  <option key={t.id} value={t.id}>{`${t.name} (${labelOf(TEMPLATE_CATEGORIES, t.category)})`}</option>
                ))}
              </select>
            </FormField>
          )}
          <FormField label="Message body" required error={errors.messageBody} hint={`${form.messageBody.length} characters`}>
            <textarea className="input eng-textarea" rows={6} value={form.messageBody} onChange={(e) => change('messageBody', e.target.value)} />
          </FormField>
        </section>

        <section className="eng-section" aria-labelledby="bc-review">
          <h2 id="bc-review">Review</h2>
          <p>
            <strong>Approval:</strong> Draft creation only. Provider approval is never inferred.
          </p>
          <p>
            <strong>Schedule:</strong> Scheduling and send controls are unavailable while live sending is disabled.
          </p>
          <p>
            <strong>Audience:</strong> Final eligibility is calculated by the backend after submission.
          </p>
        </section>
        {failure ? (
          <p className="alert" role="alert">
            {failure}
          </p>
        ) : null}
        <div className="eng-actions">
          <button type="button" className="btn btn-secondary" onClick={() => navigate('/app/broadcasts')}>
            Cancel
          </button>
          <button type="submit" className="btn btn-primary" disabled={creating}>
            {creating ? 'Creating...' : 'Create draft'}
          </button>
        </div>
      </form>
    </PageLayout>
  );
}
