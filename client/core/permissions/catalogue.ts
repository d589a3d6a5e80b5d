export type PermissionKey = string;

export type PermissionGroup = {
  label: string;
  keys: readonly PermissionKey[];
};

/** Every permission key, grouped and ordered as the role editor shows them. */
export const PERMISSION_GROUPS: readonly PermissionGroup[] = [
  { label: 'Dashboard', keys: ['dashboard.view', 'dashboard.view_team_metrics'] },
  { label: 'Inbox', keys: ['inbox.view', 'inbox.reply', 'inbox.assign', 'inbox.resolve', 'inbox.create_ticket'] },
  {
    label: 'Customers',
    keys: [
      'customers.view',
      'customers.create',
      'customers.edit',
      'customers.delete',
      'customers.archive',
      'customers.assign',
      'customers.export',
    ],
  },
  {
    label: 'Orders',
    keys: [
      'orders.view',
      'orders.create',
      'orders.edit',
      'orders.cancel',
      'orders.update_payment',
      'orders.update_fulfillment',
      'orders.assign',
      'orders.delete',
      'orders.export',
    ],
  },
  {
    label: 'Tasks',
    keys: ['tasks.read', 'tasks.create', 'tasks.update', 'tasks.assign', 'tasks.complete', 'tasks.delete'],
  },
  {
    label: 'Products',
    keys: [
      'products.view',
      'products.create',
      'products.edit',
      'products.update_stock',
      'products.archive',
      'products.delete',
    ],
  },
  {
    label: 'Catalogues',
    keys: ['catalogues.view', 'catalogues.create', 'catalogues.edit', 'catalogues.archive', 'catalogues.delete'],
  },
  {
    label: 'Broadcasts',
    keys: [
      'broadcasts.view',
      'broadcasts.create',
      'broadcasts.edit',
      'broadcasts.send',
      'broadcasts.schedule',
      'broadcasts.pause',
      'broadcasts.cancel',
      'broadcasts.delete',
    ],
  },
  {
    label: 'Templates',
    keys: ['templates.view', 'templates.create', 'templates.edit', 'templates.archive', 'templates.delete'],
  },
  { label: 'Segments', keys: ['segments.view', 'segments.create', 'segments.edit', 'segments.delete'] },
  {
    label: 'Tickets',
    keys: [
      'tickets.view',
      'tickets.create',
      'tickets.edit',
      'tickets.assign',
      'tickets.resolve',
      'tickets.close',
      'tickets.reopen',
      'tickets.delete',
    ],
  },
  {
    label: 'Automations',
    keys: [
      'automations.read',
      'automations.create',
      'automations.update',
      'automations.enable',
      'automations.execute',
      'automations.view_history',
    ],
  },
  { label: 'AI Copilot', keys: ['copilot.use', 'copilot.manage'] },
  { label: 'Analytics', keys: ['analytics.view', 'analytics.export'] },
  {
    label: 'Team',
    keys: [
      'team.view',
      'team.invite',
      'team.edit',
      'team.change_role',
      'team.suspend',
      'team.deactivate',
      'team.transfer_assignments',
      'team.manage',
    ],
  },
  {
    label: 'Roles',
    keys: ['roles.view', 'roles.create', 'roles.edit', 'roles.delete', 'roles.manage_permissions', 'roles.manage'],
  },
  {
    label: 'Settings',
    keys: [
      'settings.view',
      'settings.manage_general',
      'settings.manage_workflows',
      'settings.manage_notifications',
      'settings.manage_appearance',
      'settings.manage_security',
      'settings.manage_whatsapp',
      'settings.manage_billing',
      'settings.manage',
    ],
  },
  { label: 'Billing', keys: ['billing.view', 'billing.manage'] },
  { label: 'Audit', keys: ['audit.view'] },
  { label: 'Integrations', keys: ['integrations.read_health'] },
];

export const PERMISSION_KEYS: readonly PermissionKey[] = PERMISSION_GROUPS.flatMap((group) => group.keys);

export const HIGH_RISK_PERMISSIONS: ReadonlySet<PermissionKey> = new Set([
  'team.manage',
  'team.deactivate',
  'team.change_role',
  'roles.manage',
  'roles.manage_permissions',
  'roles.delete',
  'settings.manage',
  'settings.manage_billing',
  'billing.manage',
  'audit.view',
  'broadcasts.send',
  'tasks.delete',
  'automations.enable',
  'automations.execute',
  'copilot.manage',
  'customers.delete',
  'orders.delete',
  'products.delete',
]);

export function isHighRiskPermission(key: PermissionKey): boolean {
  return HIGH_RISK_PERMISSIONS.has(key);
}

/** "products.update_stock" → "Update stock"; a key without an action is shown as it is. */
export function permissionLabel(key: PermissionKey): string {
  const action = key.split('.').slice(1).join(' ');
  if (action === '') return key;
  return (action.charAt(0).toUpperCase() + action.slice(1)).replaceAll('_', ' ');
}
