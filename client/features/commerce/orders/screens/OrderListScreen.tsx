import { Eye, Lock, Plus, Truck } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { Link, useNavigate, useSearchParams } from 'react-router';
import { useShallow } from 'zustand/react/shallow';
import { usePermissions } from '../../../../core/permissions/usePermissions';
import { useAppStore } from '../../../../core/store/appStore';
import { DataTable, type BulkAction, type DataTableColumn, type RowAction } from '../../../../ui/DataTable';
import { ClearFiltersButton, FilterBar, FilterSelect } from '../../../../ui/FilterControls';
import { listQueryEdits } from '../../../../ui/listQuery';
import { PageHeader, PageLayout, PageToolbar } from '../../../../ui/PageLayout';
import { RelativeTime } from '../../../../ui/RelativeTime';
import { SearchField } from '../../../../ui/SearchField';
import { EmptyState, type EmptyReason } from '../../../../ui/states';
import { useListController } from '../../../../ui/useListController';
import { capitalised } from '../../shared/badges';
import '../../shared/commerce.css';
import { formatMoney, groupDigits } from '../../shared/money';
import { customerFullName, storedCustomers } from '../../shared/related';
import { registerCommerceSlices } from '../../register';
import { FulfillmentBadge, OrderStatusBadge, PaymentBadge } from '../components/OrderBits';
import { OrderFormDialog } from '../components/OrderFormDialog';
import { DATE_FILTERS, ORDER_STATUSES, PAYMENT_STATUSES, type Order } from '../model';
import { ORDER_QUERY_KEYS, useOrderQuerySync, usePageSize } from './useOrderQuery';

registerCommerceSlices();

const EMPTY_COPY: Record<Exclude<EmptyReason, 'permission_denied'>, { title: string; description: string }> = {
  no_records: { title: 'No orders yet', description: 'Create an order after adding your first customer.' },
  no_search_match: { title: 'No search results', description: 'No orders matched your search. Try a different term.' },
  no_filter_match: { title: 'No matches', description: 'No orders match the active filters. Clear filters to see all.' },
};

/** The customer's name as this client knows it: a loaded customer, else the server's copy. */
export function useCustomerName(): (order: Pick<Order, 'customerId' | 'customerName'>) => string | undefined {
  const customers = useAppStore(useShallow((s) => storedCustomers(s)));
  return useMemo(() => {
    const byId = new Map(customers.map((c) => [c.id, customerFullName(c)]));
    return (o) => byId.get(o.customerId) || o.customerName || undefined;
  }, [customers]);
}

function useOrderColumns(): DataTableColumn<Order>[] {
  const nameOf = useCustomerName();
  const agents = useAppStore((s) => s.orderAgents);
  return useMemo(
    () => [
      {
        id: 'order',
        header: 'Order',
        cell: (o) => (
          <Link className="commerce-link commerce-mono" to={`/app/orders/${encodeURIComponent(o.id)}`}>
            {o.orderNumber}
          </Link>
        ),
      },
      { id: 'customer', header: 'Customer', cell: (o) => <span className="commerce-clip">{nameOf(o) ?? 'N/A'}</span> },
      { id: 'status', header: 'Status', cell: (o) => <OrderStatusBadge status={o.status} /> },
      { id: 'payment', header: 'Payment', cell: (o) => <PaymentBadge status={o.paymentStatus} /> },
      { id: 'fulfillment', header: 'Fulfillment', cell: (o) => <FulfillmentBadge status={o.fulfillmentStatus} /> },
      { id: 'total', header: 'Total', cell: (o) => formatMoney(o.total, o.currency) },
      { id: 'assigned', header: 'Assigned', cell: (o) => agents.find((a) => a.id === o.assignedAgentId)?.name ?? 'N/A' },
      { id: 'created', header: 'Created', cell: (o) => <RelativeTime value={o.createdAt} /> },
    ],
    [nameOf, agents],
  );
}

/** `/app/orders` */
export function OrderListScreen() {
  const permissions = usePermissions();
  const canView = permissions.can('orders.view');
  const list = useListController({ defaultPageSize: 20 });
  const pageSize = usePageSize(list);
  const [, setParams] = useSearchParams();
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const s = useAppStore(
    useShallow((st) => ({
      visibleOrders: st.visibleOrders,
      orderTotal: st.orderTotal,
      orderState: st.orderState,
      loadOrders: st.loadOrders,
      loadOrderFormOptions: st.loadOrderFormOptions,
      changeFulfillmentStatus: st.changeFulfillmentStatus,
    })),
  );
  const columns = useOrderColumns();
  useOrderQuerySync(list, pageSize, canView);
  const { loadOrderFormOptions } = s;
  useEffect(() => {
    if (canView) void loadOrderFormOptions();
  }, [canView, loadOrderFormOptions]);

  const createButton = permissions.can('orders.create') ? (
    <button type="button" className="btn btn-primary" onClick={() => setCreating(true)}>
      <Plus size={15} aria-hidden="true" />
      Create order
    </button>
  ) : null;
  const header = (
    <PageHeader title="Orders" description="Manage customer orders, track status, payment, and fulfillment." actions={canView ? createButton : null} />
  );
  if (!canView) {
    return (
      <PageLayout variant="table">
        {header}
        <EmptyState icon={Lock} title="Access restricted" description="You don't have permission to view orders." />
      </PageLayout>
    );
  }

  const status = list.filters[ORDER_QUERY_KEYS.status] ?? '';
  const payment = list.filters[ORDER_QUERY_KEYS.payment] ?? '';
  const date = list.filters[ORDER_QUERY_KEYS.date] ?? '';
  const filtered = status !== '' || payment !== '' || date !== '';
  const clearFilters = () => setParams((p) => listQueryEdits.clearFilters(p));
  const reason: EmptyReason = list.search ? 'no_search_match' : filtered ? 'no_filter_match' : 'no_records';
  const loading = s.orderState === 'loading';
  const rowActions: RowAction<Order>[] = [
    { label: 'View order', icon: Eye, onAction: (o) => navigate(`/app/orders/${encodeURIComponent(o.id)}`) },
  ];
  const bulkActions: BulkAction<Order>[] = permissions.can('orders.update_fulfillment')
    ? [
        {
          label: 'Mark as shipped',
          icon: Truck,
          onAction: async (rows) => {
            for (const o of rows.filter((r) => r.fulfillmentStatus === 'ready')) await s.changeFulfillmentStatus(o.id, 'shipped');
          },
        },
      ]
    : [];

  return (
    <PageLayout variant="table">
      {header}
      <PageToolbar>
        <div className="commerce-search">
          <SearchField value={list.search} onChange={list.setSearch} placeholder="Search by order number or customer…" aria-label="Search orders" />
        </div>
        <FilterBar>
          <FilterSelect
            label="Status"
            value={status}
            options={ORDER_STATUSES.map((v) => ({ value: v, label: capitalised(v) }))}
            onChange={(v) => list.setFilter(ORDER_QUERY_KEYS.status, v)}
          />
          <FilterSelect
            label="Payment"
            value={payment}
            options={PAYMENT_STATUSES.map((v) => ({ value: v, label: capitalised(v) }))}
            onChange={(v) => list.setFilter(ORDER_QUERY_KEYS.payment, v)}
          />
          <FilterSelect
            label="Date"
            value={date}
            options={DATE_FILTERS.map((d) => ({ value: d.value, label: d.label }))}
            onChange={(v) => list.setFilter(ORDER_QUERY_KEYS.date, v)}
          />
          {filtered || list.search ? <ClearFiltersButton onClear={clearFilters} aria-label="Clear filters" /> : null}
        </FilterBar>
        <span className="commerce-count" aria-live="polite">
          {loading ? 'Loading…' : `${groupDigits(s.orderTotal)} ${s.orderTotal === 1 ? 'order' : 'orders'}`}
        </span>
      </PageToolbar>
      <DataTable
        caption="Orders table"
        rows={s.visibleOrders}
        columns={columns}
        rowId="id"
        totalRows={s.orderTotal}
        pageIndex={list.pageIndex}
        pageSize={pageSize}
        loading={loading}
        error={s.orderState === 'error' ? { message: 'Failed to load orders' } : null}
        onRetry={() => void s.loadOrders()}
        onPageChange={list.setPage}
        onPageSizeChange={list.setPageSize}
        rowActions={rowActions}
        bulkActions={bulkActions}
        emptyReason={reason}
        emptyTitle={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].title}
        emptyDescription={EMPTY_COPY[reason as keyof typeof EMPTY_COPY].description}
        emptyAction={
          reason === 'no_records' ? (
            createButton
          ) : (
            <button type="button" className="btn btn-secondary" onClick={clearFilters}>
              Clear filters
            </button>
          )
        }
      />
      {creating ? (
        <OrderFormDialog onClose={() => setCreating(false)} onSaved={(o) => navigate(`/app/orders/${encodeURIComponent(o.id)}`)} />
      ) : null}
    </PageLayout>
  );
}
