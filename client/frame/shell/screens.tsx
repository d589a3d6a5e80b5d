import type { ReactElement } from 'react';
import { AuditEventScreen } from '../../features/admin/audit/AuditEventScreen';
import { AuditLogScreen } from '../../features/admin/audit/AuditLogScreen';
import { CustomerDetailScreen } from '../../features/customers/screens/CustomerDetailScreen';
import { CustomerListScreen } from '../../features/customers/screens/CustomerListScreen';
import { ScreenPlaceholder } from './ScreenPlaceholder';

/**
 * The screen behind each child route of /app. Each feature replaces its entry when its
 * screen lands; until then the route shows the screen's name.
 */
export const appScreens: Readonly<Record<string, ReactElement>> = {
  dashboard: <ScreenPlaceholder name="Dashboard" />,
  inbox: <ScreenPlaceholder name="Inbox" />,
  customers: <CustomerListScreen />,
  customerDetail: <CustomerDetailScreen />,
  tasks: <ScreenPlaceholder name="Tasks" />,
  orders: <ScreenPlaceholder name="Orders" />,
  orderDetail: <ScreenPlaceholder name="Order" />,
  products: <ScreenPlaceholder name="Products" />,
  productDetail: <ScreenPlaceholder name="Product" />,
  catalogues: <ScreenPlaceholder name="Catalogues" />,
  catalogueDetail: <ScreenPlaceholder name="Catalogue" />,
  broadcasts: <ScreenPlaceholder name="Broadcasts" />,
  broadcastComposer: <ScreenPlaceholder name="New broadcast" />,
  broadcastDetail: <ScreenPlaceholder name="Broadcast" />,
  tickets: <ScreenPlaceholder name="Tickets" />,
  ticketDetail: <ScreenPlaceholder name="Ticket" />,
  automations: <ScreenPlaceholder name="Automations" />,
  copilot: <ScreenPlaceholder name="AI Copilot" />,
  analytics: <ScreenPlaceholder name="Analytics" />,
  templates: <ScreenPlaceholder name="Templates" />,
  segments: <ScreenPlaceholder name="Segments" />,
  team: <ScreenPlaceholder name="Team" />,
  memberDetail: <ScreenPlaceholder name="Team member" />,
  roles: <ScreenPlaceholder name="Roles" />,
  roleDetail: <ScreenPlaceholder name="Role" />,
  settings: <ScreenPlaceholder name="Settings" />,
  audit: <AuditLogScreen />,
  auditEvent: <AuditEventScreen />,
  platformConsole: <ScreenPlaceholder name="Platform Admin" />,
};
