import { useAppStore } from '../../../core/store/appStore';
import { PageSection } from '../../../ui/PageLayout';
import type { Customer } from '../model';
import { TagChip, tagStyle } from './CustomerBits';

type CustomerProfileDetailsProps = { customer: Customer; canEdit: boolean };

export function CustomerProfileDetails({ customer, canEdit }: CustomerProfileDetailsProps) {
  const tags = useAppStore((s) => s.tags);
  const setCustomerTags = useAppStore((s) => s.setCustomerTags);
  const toggle = (id: string) => {
    const next = customer.tagIds.includes(id) ? customer.tagIds.filter((t) => t !== id) : [...customer.tagIds, id];
    void setCustomerTags(customer.id, next);
  };
  const own = tags.filter((t) => customer.tagIds.includes(t.id));

  return (
    <PageSection heading="Profile details">
      <h4 className="customer-subheading">Tags</h4>
      {tags.length === 0 ? (
        <p className="customer-muted">No tags defined.</p>
      ) : canEdit ? (
        <div className="customer-tag-toggles" role="group" aria-label="Tags">
          {tags.map((tag) => {
            const pressed = customer.tagIds.includes(tag.id);
            return (
              <button
                key={tag.id}
                type="button"
                className={`tag-toggle${pressed ? ' is-pressed' : ''}`}
                style={tagStyle(tag)}
                aria-pressed={pressed}
                onClick={() => toggle(tag.id)}
              >
                {tag.label}
              </button>
            );
          })}
        </div>
      ) : own.length === 0 ? (
        <p className="customer-muted">No tags.</p>
      ) : (
        <div className="customer-tag-toggles">
          {own.map((tag) => (
            <TagChip key={tag.id} tag={tag} />
          ))}
        </div>
      )}
      {customer.customFields.length > 0 ? (
        <>
          <h4 className="customer-subheading">Custom fields</h4>
          <dl className="customer-custom-fields">
            {customer.customFields.map((field) => (
              <div key={field.id}>
                <dt>{field.label}</dt>
                <dd>{field.value}</dd>
              </div>
            ))}
          </dl>
        </>
      ) : null}
    </PageSection>
  );
}
