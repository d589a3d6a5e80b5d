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
  ListChecks,
  type LucideIcon,
  Megaphone,
  Package,
  Radio,
  ScrollText,
  ShieldAlert,
  ShieldCheck,
  ShoppingCart,
  Ticket,
  TriangleAlert,
  Users,
  Workflow,
  Layers,
} from 'lucide-react';
import type { NavEntry, NavItem } from '../../ui/manifest';
import { featureManifests } from '../features';
import { mergeNavigation } from '../shell/navigationRules';

/**
 * Sidebar entries whose feature has not landed yet, and the shell's own (platform console).
 * A feature that lists an entry with the same id in its manifest replaces the one here.
 */
export const pendingNavigation: readonly NavEntry[] = [
  { id: 'tasks', label: 'Tasks', route: '/app/tasks', icon: ListChecks, group: 'Workspace', permission: 'tasks.read', position: 40 },
  { id: 'orders', label: 'Orders', route: '/app/orders', icon: ShoppingCart, group: 'Commerce', shortcut: 'Ctrl+4', permission: 'orders.view', position: 50 },
  { id: 'products', label: 'Products', route: '/app/products', icon: Package, group: 'Commerce', permission: 'products.view', position: 60 },
  { id: 'catalogues', label: 'Catalogues', route: '/app/catalogues', icon: BookOpen, group: 'Commerce', permission: 'catalogues.view', position: 70 },
  { id: 'broadcasts', label: 'Broadcasts', route: '/app/broadcasts', icon: Megaphone, group: 'Engagement', permission: 'broadcasts.view', position: 80 },
  { id: 'tickets', label: 'Tickets', route: '/app/tickets', icon: Ticket, group: 'Engagement', permission: 'tickets.view', position: 90 },
  { id: 'automations', label: 'Automations', route: '/app/automations', icon: Workflow, group: 'Intelligence', permission: 'automations.read', position: 100 },
  {
    id: 'platform',
    label: 'Platform Admin',
    route: '/platform-admin/overview',
    icon: ShieldCheck,
    group: 'Administration',
    visible: (session) => session.user.isSuperuser === true,
    aliases: ['/platform-admin'],
    position: 140,
  },
];

/** The sidebar and command-palette table: every feature's entries and the pending ones, by position. */
export const authenticatedNavigation: readonly NavItem[] = mergeNavigation(featureManifests, pendingNavigation);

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
