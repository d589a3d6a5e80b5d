import { X } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useAppStore } from '../../../core/store/appStore';
import { FormField } from '../../../ui/FormField';
import { ticketService, type CustomerOption } from '../api';
import { CATEGORY_LABELS, PRIORITY_LABELS, TICKET_CATEGORIES, TICKET_PRIORITIES, type Ticket } from '../model';
import { parseTags, validateNewTicket, type NewTicketValues } from '../rules';

type NewTicketFormProps = {
  /** A customer chosen before the form opened (from a customer profile). */
  customerId?: string;
  onCancel: () => void;
  onCreated: (ticket: Ticket) => void;
};

const optionLabel = (c: CustomerOption) => [c.name, c.phone].filter((part) => part !== '').join(', ');

function useCustomerOptions(preselected: string | undefined) {
  const [options, setOptions] = useState<CustomerOption[]>([]);
  useEffect(() => {
    let live = true;
    void (async () => {
      const listed = await ticketService.listCustomerOptions().catch(() => [] as CustomerOption[]);
      const extra = preselected && !listed.some((c) => c.id === preselected) ? await ticketService.getCustomerOption(preselected) : undefined;
      if (live) setOptions(extra ? [extra, ...listed] : listed);
    })();
    return () => {
      live = false;
    };
  }, [preselected]);
  return options;
}

export function NewTicketForm({ customerId, onCancel, onCreated }: NewTicketFormProps) {
  const createTicket = useAppStore((s) => s.createTicket);
  const customers = useCustomerOptions(customerId);
  const [values, setValues] = useState<NewTicketValues>({
    title: '',
    description: '',
    customerId: customerId ?? '',
    priority: 'normal',
    category: 'general',
    tags: '',
  });
  const [banner, setBanner] = useState<string>();
  const [creating, setCreating] = useState(false);
  const titleRef = useRef<HTMLInputElement>(null);
  const change = (key: keyof NewTicketValues, value: string) => setValues((v) => ({ ...v, [key]: value }));

  useEffect(() => titleRef.current?.focus(), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const problem = validateNewTicket(values);
    if (problem) {
      setBanner(problem);
      if (problem === 'Title is required.') titleRef.current?.focus();
      return;
    }
    setCreating(true);
    setBanner(undefined);
    try {
      const ticket = await createTicket({
        title: values.title.trim(),
        description: values.description.trim(),
        customerId: values.customerId,
        source: 'manual',
        status: 'open',
        priority: values.priority,
        category: values.category,
        tags: parseTags(values.tags),
      });
      onCreated(ticket);
    } catch {
      setBanner('Failed to create ticket. Please try again.');
      setCreating(false);
    }
  };

  return (
    <form className="ticket-form" aria-labelledby="new-ticket-heading" onSubmit={(e) => void submit(e)} noValidate>
      <h3 id="new-ticket-heading" className="ticket-form-heading">
        New ticket
      </h3>
      {banner ? (
        <div className="alert ticket-banner" role="alert">
          <span>{banner}</span>
          <button type="button" className="icon-btn" aria-label="Dismiss" onClick={() => setBanner(undefined)}>
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ) : null}
      <div className="ticket-form-grid">
        <FormField label="Title" required>
          <input ref={titleRef} className="input" value={values.title} placeholder="Brief summary of the issue" onChange={(e) => change('title', e.target.value)} />
        </FormField>
        <FormField label="Customer" required>
          <select className="input" value={values.customerId} onChange={(e) => change('customerId', e.target.value)}>
            <option value="">Select a customer</option>
            {customers.map((c) => (
              <option key={c.id} value={c.id}>
                {optionLabel(c)}
              </option>
            ))}
          </select>
        </FormField>
        <div className="ticket-form-wide">
          <FormField label="Description">
            <textarea className="input" rows={3} value={values.description} placeholder="Describe the issue in detail" onChange={(e) => change('description', e.target.value)} />
          </FormField>
        </div>
        <FormField label="Priority">
          <select className="input" value={values.priority} onChange={(e) => change('priority', e.target.value)}>
            {TICKET_PRIORITIES.map((p) => (
              <option key={p} value={p}>
                {PRIORITY_LABELS[p]}
              </option>
            ))}
          </select>
        </FormField>
        <FormField label="Category">
          <select className="input" value={values.category} onChange={(e) => change('category', e.target.value)}>
            {TICKET_CATEGORIES.map((c) => (
              <option key={c} value={c}>
                {CATEGORY_LABELS[c]}
              </option>
            ))}
          </select>
        </FormField>
        <div className="ticket-form-wide">
          <FormField label="Tags" hint="Separate tags with commas.">
            <input className="input" value={values.tags} placeholder="delivery, refund" onChange={(e) => change('tags', e.target.value)} />
          </FormField>
        </div>
      </div>
      <div className="form-footer">
        <button type="button" className="btn btn-secondary" onClick={onCancel}>
          Cancel
        </button>
        <button type="submit" className="btn btn-primary" disabled={creating || values.title.trim() === '' || values.customerId === ''}>
          {creating ? 'Creating…' : 'Create ticket'}
        </button>
      </div>
    </form>
  );
}
