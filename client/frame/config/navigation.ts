import {
  Activity,
  BarChart3,
  Bot,
  BookOpen,
  Building2,
  CreditCard,
  Database,
  Flag,
  Gauge,
  Inbox,
  LayoutDashboard,
  ListChecks,
  type LucideIcon,
  Megaphone,
  Package,
  Radio,
  ScrollText,
  Settings,
  ShieldAlert,
  ShieldCheck,
  ShoppingCart,
  Sparkles,
  Ticket,
  TriangleAlert,
  UserCog,
  Users,
  Workflow,
  Layers,
} from 'lucide-react';

/** The part of the session that navigation predicates look at. */
export type NavSession = { user: { isSuperuser?: boolean } };

export type NavItem = {
  id: string;
  label: string;
  route: string;
  icon: LucideIcon;
  group?: string;
  shortcut?: string;
  permission?: string;
  visible?: (session: NavSession) => boolean;
};

export const authenticatedNavigation: readonly NavItem[] = [
  { id: 'dashboard', label: 'Dashboard', route: '/app/dashboard', icon: LayoutDashboard, group: 'Workspace', shortcut: 'Ctrl+1', permission: 'dashboard.view' },
  { id: 'inbox', label: 'Inbox', route: '/app/inbox', icon: Inbox, group: 'Workspace', shortcut: 'Ctrl+2', permission: 'inbox.view' },
  { id: 'customers', label: 'Customers', route: '/app/customers', icon: Users, group: 'Workspace', shortcut: 'Ctrl+3', permission: 'customers.view' },
  { id: 'tasks', label: 'Tasks', route: '/app/tasks', icon: ListChecks, group: 'Workspace', permission: 'tasks.read' },
  { id: 'orders', label: 'Orders', route: '/app/orders', icon: ShoppingCart, group: 'Commerce', shortcut: 'Ctrl+4', permission: 'orders.view' },
  { id: 'products', label: 'Products', route: '/app/products', icon: Package, group: 'Commerce', permission: 'products.view' },
  { id: 'catalogues', label: 'Catalogues', route: '/app/catalogues', icon: BookOpen, group: 'Commerce', permission: 'catalogues.view' },
  { id: 'broadcasts', label: 'Broadcasts', route: '/app/broadcasts', icon: Megaphone, group: 'Engagement', permission: 'broadcasts.view' },
  { id: 'tickets', label: 'Tickets', route: '/app/tickets', icon: Ticket, group: 'Engagement', permission: 'tickets.view' },
  { id: 'automations', label: 'Automations', route: '/app/automations', icon: Workflow, group: 'Intelligence', permission: 'automations.read' },
  { id: 'copilot', label: 'AI Copilot', route: '/app/copilot', icon: Sparkles, group: 'Intelligence', permission: 'copilot.use' },
  { id: 'analytics', label: 'Analytics', route: '/app/analytics', icon: BarChart3, group: 'Intelligence', permission: 'analytics.view' },
  { id: 'team', label: 'Team', route: '/app/team', icon: UserCog, group: 'Administration', permission: 'team.view' },
  {
    id: 'platform',
    label: 'Platform Admin',
    route: '/platform-admin/overview',
    icon: ShieldCheck,
    group: 'Administration',
    visible: (session) => session.user.isSuperuser === true,
  },
  { id: 'settings', label: 'Settings', route: '/app/settings', icon: Settings, group: 'Administration', shortcut: 'Ctrl+,', permission: 'settings.view' },
];

/** Paths under which an entry also counts as active, besides its own route. */
export const navigationAliases: Readonly<Record<string, readonly string[]>> = {
  team: ['/app/roles'],
  settings: ['/app/audit'],
  platform: ['/platform-admin'],
};

type ConsoleEntry = { id: string; label: string; icon: LucideIcon };

const consoleEntries: readonly ConsoleEntry[] = [
  { id: 'overview', label: 'Overview', icon: Gauge },
  { id: 'workspaces', label: 'Workspaces', icon: Building2 },
  { id: 'subscriptions', label: 'Subscriptions & billing', icon: CreditCard },
  { id: 'users', label: 'Users', icon: Users },
  { id: 'security', label: 'Security Center', icon: ShieldAlert },
  { id: 'system', label: 'System health', icon: Activity },
  { id: 'jobs', label: 'Jobs & queues', icon: Layers },
  { id: 'feature-flags', label: 'Feature flags', icon: Flag },
  { id: 'channels', label: 'Channels', icon: Radio },
  { id: 'broadcast-safety', label: 'Broadcast safety', icon: Megaphone },
  { id: 'ai-control-plane', label: 'AI Control Plane', icon: Bot },
  { id: 'platform-analytics', label: 'Platform Analytics', icon: BarChart3 },
  { id: 'incidents', label: 'Incidents', icon: TriangleAlert },
  { id: 'data-administration', label: 'Data administration', icon: Database },
  { id: 'audit', label: 'Platform audit', icon: ScrollText },
];

export const platformAdminNavigation: readonly NavItem[] = consoleEntries.map((entry) => ({
  ...entry,
  route: `/platform-admin/${entry.id}`,
}));
