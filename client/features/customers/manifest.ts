import { Users } from 'lucide-react';
import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerCustomerSlice } from './register';
import { customerSearch } from './search';

export const customersManifest: FeatureManifest = {
  id: 'customers',
  routes: [
    { path: 'customers', screen: lazy(() => import('./screens/CustomerListScreen').then((m) => ({ default: m.CustomerListScreen }))) },
    { path: 'customers/:customerId', screen: lazy(() => import('./screens/CustomerDetailScreen').then((m) => ({ default: m.CustomerDetailScreen }))) },
  ],
  navigation: [
    {
      id: 'customers',
      label: 'Customers',
      route: '/app/customers',
      icon: Users,
      group: 'Workspace',
      shortcut: 'Ctrl+3',
      permission: 'customers.view',
      position: 30,
    },
  ],
  registerSlice: registerCustomerSlice,
  resetFields: ['tags', 'teamMembers', 'customers', 'visibleCustomers', 'customerState', 'customerTotal', 'selectedCustomerId'],
  cacheEntities: ['customers'],
  search: [customerSearch],
};
