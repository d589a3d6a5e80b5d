import { ArrowLeft, Ban, LifeBuoy, Pencil, SearchX } from 'lucide-react';
import { useEffect, useState } from 'react';
import { Link, useNavigate, useParams } from 'react-router';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { failureText } from '../../../../core/store/failureText';
import { ConfirmDialog } from '../../../../ui/ConfirmDialog';
import { PageHeader, PageLayout, PageSection } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { EmptyState, PermissionState } from '../../../../ui/states';
import { capitalised } from '../../shared/badges';
import '../../shared/commerce.css';
import { formatMoney } from '../../shared/money';
import { storedCustomers } from '../../shared/related';
import { registerCommerceSlices } from '../../register';
import { orderService } from '../api';
import { FulfillmentBadge, OrderStatusBadge, PaymentBadge } from '../components/OrderBits';
import { OrderFormDialog } from '../components/OrderFormDialog';
import { FULFILLMENT_STATUSES, ORDER_STATUSES, PAYMENT_STATUSES, type Order } from '../model';
import { useCustomerName } from './OrderListScreen';

registerCommerceSlices();

const timeFormat = new Intl.DateTimeFormat('en-KE', { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
function timelineTime(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? '' : timeFormat.format(d);
}

function NotFound() {
  return (
    <PageLayout variant="detail">
      <EmptyState
        icon={SearchX}
        title="Order not found"
        description="This order does not exist or has been removed."
        action={
          <Link className="btn btn-secondary" to="/app/orders">
            Back to orders
          </Link>
        }
      />
    </PageLayout>
  );
}

function StatusControl(props: { label: string; value: string; values: readonly string[]; allowed: boolean; onChange: (v: string) => void }) {
  if (!props.allowed) {
    return (
      <div>
        <dt>{props.label}</dt>
        <dd>{capitalised(props.value)}</dd>
      </div>
    );
  }
  return (
    <label className="commerce-field">
      {props.label}
      <select className="input" value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        {props.values.map((v) => (
          <option key={v} value={v}>
            {capitalised(v)}
          </option>
        ))}
      </select>
    </label>
  );
}

function SummaryPanel({ order }: { order: Order }) {
  const permissions = usePermissions();
  const agents = useAppStore((s) => s.orderAgents);
  const customer = useAppStore((s) => storedCustomers(s).find((c) => c.id === order.customerId));
  const nameOf = useCustomerName();
  const changeOrderStatus = useAppStore((s) => s.changeOrderStatus);
  const changePaymentStatus = useAppStore((s) => s.changePaymentStatus);
  const changeFulfillmentStatus = useAppStore((s) => s.changeFulfillmentStatus);
  const name = nameOf(order);
  return (
    <aside className="commerce-panel" aria-label="Order summary">
      <h2 className="commerce-panel-title">Order summary</h2>
      <div className="commerce-badges">
        <span className="commerce-muted">Order</span>
        <OrderStatusBadge status={order.status} />
        <span className="commerce-muted">Payment</span>
        <PaymentBadge status={order.paymentStatus} />
        <span className="commerce-muted">Fulfillment</span>
        <FulfillmentBadge status={order.fulfillmentStatus} />
      </div>
      <dl className="commerce-facts">
        {name ? (
          <div>
            <dt>Customer</dt>
            <dd>
              <Link className="commerce-link" to={`/app/customers/${encodeURIComponent(order.customerId)}`}>
                {name}
              </Link>
            </dd>
          </div>
        ) : null}
        {customer?.phone ? (
          <div>
            <dt>Phone</dt>
            <dd className="commerce-mono">{customer.phone}</dd>
          </div>
        ) : null}
        <div>
          <dt>Delivery address</dt>
          <dd>{order.deliveryAddress || 'Not set'}</dd>
        </div>
        <div>
          <dt>Assigned agent</dt>
          <dd>{agents.find((a) => a.id === order.assignedAgentId)?.name ?? 'Unassigned'}</dd>
        </div>
        <div>
          <dt>Created</dt>
          <dd>
            <RelativeTime value={order.createdAt} />
          </dd>
        </div>
        <div>
          <dt>Updated</dt>
          <dd>
            <RelativeTime value={order.updatedAt} />
          </dd>
        </div>
      </dl>
      <StatusControl
        label="Order status"
        value={order.status}
        values={ORDER_STATUSES}
        allowed={permissions.can('orders.edit')}
        onChange={(v) => void changeOrderStatus(order.id, v)}
      />
      <StatusControl
        label="Payment status"
        value={order.paymentStatus}
        values={PAYMENT_STATUSES}
        allowed={permissions.can('orders.update_payment')}
        onChange={(v) => void changePaymentStatus(order.id, v)}
      />
      <StatusControl
        label="Fulfillment status"
        value={order.fulfillmentStatus}
        values={FULFILLMENT_STATUSES}
        allowed={permissions.can('orders.update_fulfillment')}
        onChange={(v) => void changeFulfillmentStatus(order.id, v)}
      />
    </aside>
  );
}

function LineItems({ order }: { order: Order }) {
  const money = (n: number) => formatMoney(n, order.currency);
  return (
    <PageSection heading={`Line items (${order.items.length})`}>
      {order.items.length === 0 ? (
        <p className="commerce-muted">No line items recorded.</p>
      ) : (
        <table className="commerce-lines">
          <thead>
            <tr>
              <th>Item</th>
              <th className="is-num">Qty</th>
              <th className="is-num">Unit price</th>
              <th className="is-num">Total</th>
            </tr>
          </thead>
          <tbody>
            {order.items.map((i) => (
              <tr key={i.id}>
                <td>
                  <div>{i.productName}</div>
                  {i.sku ? <div className="commerce-mono commerce-muted">{i.sku}</div> : null}
                </td>
                <td className="is-num">{i.quantity}</td>
                <td className="is-num">{money(i.unitPrice)}</td>
                <td className="is-num">{money(i.quantity * i.unitPrice)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <dl className="commerce-totals">
        <dt>Subtotal</dt>
        <dd>{money(order.subtotal)}</dd>
        {order.discount > 0 ? (
          <>
            <dt>Discount</dt>
            <dd>{`−${money(order.discount)}`}</dd>
          </>
        ) : null}
        <dt>Delivery</dt>
        <dd>{money(order.deliveryFee)}</dd>
        <dt className="is-total">Total</dt>
        <dd className="is-total">{money(order.total)}</dd>
      </dl>
    </PageSection>
  );
}

function Notes({ order }: { order: Order }) {
  const permissions = usePermissions();
  const addOrderNote = useAppStore((s) => s.addOrderNote);
  const [text, setText] = useState('');
  return (
    <PageSection heading="Internal notes">
      {permissions.can('orders.edit') ? (
        <div className="commerce-note-form">
          <textarea
            className="input"
            rows={3}
            aria-label="Add an internal order note"
            placeholder="Add an internal note about this order…"
            value={text}
            onChange={(e) => setText(e.target.value)}
          />
          <button
            type="button"
            className="btn btn-primary"
            disabled={text.trim() === ''}
            onClick={() => void addOrderNote(order.id, text).then(() => setText(''))}
          >
            Add note
          </button>
        </div>
      ) : null}
      {order.notes.length === 0 ? (
        <p className="commerce-muted">No internal notes yet.</p>
      ) : (
        <ul className="commerce-list">
          {order.notes.map((n) => (
            <li key={n.id} className="commerce-list-item">
              <span className="grow">{n.body}</span>
              <RelativeTime value={n.createdAt} />
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

function Timeline({ order }: { order: Order }) {
  return (
    <PageSection heading="Order timeline">
      {order.timeline.length === 0 ? (
        <p className="commerce-muted">No timeline events yet.</p>
      ) : (
        <ul className="commerce-list">
          {order.timeline.map((e) => (
            <li key={e.id} className="commerce-list-item">
              <div className="grow">
                <strong>{e.title}</strong>
                <div className="commerce-muted">{e.body}</div>
              </div>
              <span className="commerce-muted">{timelineTime(e.createdAt)}</span>
            </li>
          ))}
        </ul>
      )}
    </PageSection>
  );
}

/** `/app/orders/{id}` */
export function OrderDetailScreen() {
  const { orderId = '' } = useParams();
  const permissions = usePermissions();
  const navigate = useNavigate();
  const order = useAppStore((s) => s.orders.find((o) => o.id === orderId));
  const selectOrder = useAppStore((s) => s.selectOrder);
  const loadOrderFormOptions = useAppStore((s) => s.loadOrderFormOptions);
  const cancelOrder = useAppStore((s) => s.cancelOrder);
  const showToast = useAppStore((s) => s.showToast);
  const nameOf = useCustomerName();
  const [editing, setEditing] = useState(false);
  const [cancelling, setCancelling] = useState(false);
  const [busy, setBusy] = useState(false);
  const canView = permissions.can('orders.view');

  useEffect(() => {
    if (!canView) return;
    void selectOrder(orderId);
    void loadOrderFormOptions();
  }, [canView, orderId, selectOrder, loadOrderFormOptions]);

  if (!canView) return <PermissionState permission="orders.view" />;
  if (!order) return <NotFound />;

  const name = nameOf(order);
  const createTicket = async () => {
    try {
      const id = await orderService.createTicket(order);
      navigate(`/app/tickets/${encodeURIComponent(id)}`);
    } catch (error) {
      showToast('error', 'Ticket not created', failureText(error));
    }
  };
  const actions = (
    <>
      {permissions.can('orders.edit') ? (
        <button type="button" className="btn btn-secondary" onClick={() => setEditing(true)}>
          <Pencil size={14} aria-hidden="true" />
          Edit order
        </button>
      ) : null}
      {permissions.can('orders.cancel') && order.status !== 'cancelled' ? (
        <button type="button" className="btn btn-danger" onClick={() => setCancelling(true)}>
          <Ban size={14} aria-hidden="true" />
          Cancel order
        </button>
      ) : null}
      {permissions.can('inbox.create_ticket') ? (
        <button type="button" className="btn btn-secondary" onClick={() => void createTicket()}>
          <LifeBuoy size={14} aria-hidden="true" />
          Create ticket
        </button>
      ) : null}
    </>
  );

  return (
    <PageLayout variant="detail">
      <Link className="commerce-back" to="/app/orders">
        <ArrowLeft size={14} aria-hidden="true" />
        Orders
      </Link>
      <PageHeader title={order.orderNumber} description={name ? `${name} · Order detail` : 'Order detail'} actions={actions} />
      <div className="commerce-detail-grid">
        <SummaryPanel order={order} />
        <div className="commerce-detail-main">
          <LineItems order={order} />
          <Notes order={order} />
          <Timeline order={order} />
        </div>
      </div>
      {editing ? <OrderFormDialog order={order} onClose={() => setEditing(false)} /> : null}
      <ConfirmDialog
        open={cancelling}
        title={`Cancel ${order.orderNumber}?`}
        description="This will cancel the order. The order record will be preserved for history. This action cannot be undone."
        confirmLabel="Cancel order"
        cancelLabel="Keep order"
        destructive
        busy={busy}
        onCancel={() => setCancelling(false)}
        onConfirm={() => {
          setBusy(true);
          void cancelOrder(order.id)
            .then(() => setCancelling(false))
            .catch(() => undefined)
            .finally(() => setBusy(false));
        }}
      />
    </PageLayout>
  );
}
