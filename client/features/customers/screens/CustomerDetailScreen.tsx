import { ArrowLeft, Archive, ArchiveRestore, MessageSquare, Pencil, SearchX } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { useAppStore } from '../../../core/store/appStore';
import { usePermissions } from '../../../core/permissions/usePermissions';
import { PageHeader, PageLayout } from '../../../ui/PageLayout';
import { PermissionState, EmptyState } from '../../../ui/states';
import { ArchiveCustomerDialog } from '../components/ArchiveCustomerDialog';
import { agentName, CustomerAvatar, CustomerStatusBadge } from '../components/CustomerBits';
import { CustomerFormDialog } from '../components/CustomerFormDialog';
import { CustomerActivitySections } from '../components/CustomerActivitySections';
import { CustomerNotesSection } from '../components/CustomerNotesSection';
import { CustomerProfileDetails } from '../components/CustomerProfileDetails';
import '../components/customers.css';
import { detailInitial, fullName, shownName, type Customer } from '../model';
import { formatMoney } from '../money';
import { useCustomerConversations } from '../useCustomerConversations';
import { registerCustomerSlice } from '../register';
import { RelativeTime } from '../../../ui/RelativeTime';

registerCustomerSlice();

function NotFound() {
  return (
    <PageLayout variant="detail">
      <EmptyState
        icon={SearchX}
        title="Customer not found"
        description="This customer record does not exist or has been removed."
        action={
          <Link className="btn btn-secondary" to="/app/customers">
            Back to customers
          </Link>
        }
      />
    </PageLayout>
  );
}

function AgentSelector({ customer }: { customer: Customer }) {
  const members = useAppStore((s) => s.teamMembers);
  const assign = useAppStore((s) => s.assignCustomerAgent);
  return (
    <select
      className="input customer-agent-select"
      aria-label="Assigned agent"
      value={customer.assignedAgentId ?? ''}
      onChange={(e) => void assign(customer.id, e.target.value === '' ? undefined : e.target.value)}
    >
      <option value="">Unassigned</option>
      {customer.assignedAgentId && !members.some((m) => m.id === customer.assignedAgentId) ? (
        <option value={customer.assignedAgentId}>Unknown agent</option>
      ) : null}
      {members.map((m) => (
        <option key={m.id} value={m.id}>
          {m.name}
        </option>
      ))}
    </select>
  );
}

function ProfilePanel({ customer, onArchive }: { customer: Customer; onArchive: () => void }) {
  const permissions = usePermissions();
  const members = useAppStore((s) => s.teamMembers);
  const archived = customer.status === 'archived';
  return (
    <aside className="customer-profile" aria-label="Customer profile">
      <h3 className="sr-only">Customer profile</h3>
      <div className="customer-profile-head">
        <CustomerAvatar initials={detailInitial(customer)} size="lg" />
        <p className="customer-profile-name">{shownName(customer)}</p>
        <CustomerStatusBadge status={customer.status} />
      </div>
      <dl className="customer-facts">
        <div>
          <dt>Total spent</dt>
          <dd>{formatMoney(customer.totalSpent)}</dd>
        </div>
        <div>
          <dt>Orders</dt>
          <dd>{customer.orderCount}</dd>
        </div>
        <div>
          <dt>Open tickets</dt>
          <dd>{customer.openTicketCount}</dd>
        </div>
        <div>
          <dt>Last interaction</dt>
          <dd>
            <RelativeTime value={customer.lastInteractionAt} />
          </dd>
        </div>
      </dl>
      <div className="customer-profile-agent">
        <span className="customer-label">Assigned agent</span>
        {permissions.can('customers.assign') ? (
          <AgentSelector customer={customer} />
        ) : (
          <span className="customer-clip">{agentName(customer.assignedAgentId, members)}</span>
        )}
      </div>
      {permissions.can('customers.archive') ? (
        <button type="button" className={`btn ${archived ? 'btn-secondary' : 'btn-danger'} customer-wide`} onClick={onArchive}>
          {archived ? <ArchiveRestore size={15} aria-hidden="true" /> : <Archive size={15} aria-hidden="true" />}
          {archived ? 'Restore customer' : 'Archive customer'}
        </button>
      ) : null}
    </aside>
  );
}

/** `/app/customers/:customerId` */
export function CustomerDetailScreen() {
  const { customerId = '' } = useParams();
  const permissions = usePermissions();
  const navigate = useNavigate();
  const customer = useAppStore((s) => s.customers.find((c) => c.id === customerId));
  const conversations = useCustomerConversations(customerId);
  const members = useAppStore((s) => s.teamMembers);
  const selectCustomer = useAppStore((s) => s.selectCustomer);
  const loadTags = useAppStore((s) => s.loadCustomerTags);
  const loadMembers = useAppStore((s) => s.loadTeamMembers);
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const canView = permissions.can('customers.view');

  useEffect(() => {
    selectCustomer(customerId);
  }, [customerId, selectCustomer]);
  useEffect(() => {
    if (!canView) return;
    const s = useAppStore.getState();
    if (s.tags.length === 0) void loadTags();
    if (s.teamMembers.length === 0) void loadMembers();
  }, [canView, loadTags, loadMembers]);

  if (!canView) {
    return (
      <PageLayout variant="detail">
        <PermissionState permission="customers.view" />
      </PageLayout>
    );
  }
  if (!customer) return <NotFound />;

  const latest = conversations[0];
  const description = [customer.phone, customer.email, customer.assignedAgentId ? agentName(customer.assignedAgentId, members) : '']
    .filter((part) => part)
    .join(' · ');

  return (
    <PageLayout variant="detail">
      <Link className="customer-back" to="/app/customers">
        <ArrowLeft size={14} aria-hidden="true" />
        Customers
      </Link>
      <PageHeader
        title={fullName(customer) || customer.phone}
        description={description}
        actions={
          <>
            {latest ? (
              <button type="button" className="btn btn-secondary" onClick={() => navigate(`/app/inbox/${encodeURIComponent(latest.id)}`)}>
                <MessageSquare size={15} aria-hidden="true" />
                Return to inbox
              </button>
            ) : null}
            {permissions.can('customers.edit') ? (
              <button type="button" className="btn btn-primary" onClick={() => setEditing(true)}>
                <Pencil size={15} aria-hidden="true" />
                Edit customer
              </button>
            ) : null}
          </>
        }
      />
      <div className="customer-detail-grid">
        <ProfilePanel customer={customer} onArchive={() => setConfirming(true)} />
        <div className="customer-detail-main">
          <CustomerProfileDetails customer={customer} canEdit={permissions.can('customers.edit')} />
          <CustomerNotesSection customer={customer} canEdit={permissions.can('customers.edit')} />
          <CustomerActivitySections customerId={customer.id} />
        </div>
      </div>
      {editing ? <CustomerFormDialog customer={customer} onClose={() => setEditing(false)} /> : null}
      <ArchiveCustomerDialog customer={confirming ? customer : undefined} place="detail" onClose={() => setConfirming(false)} />
    </PageLayout>
  );
}
