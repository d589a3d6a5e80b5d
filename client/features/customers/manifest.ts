import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerCustomerSlice } from './register';

export const customersManifest: FeatureManifest = {
  id: 'customers',
  routes: [
    { path: 'customers', screen: lazy(() => import('./screens/CustomerListScreen').then((m) => ({ default: m.CustomerListScreen }))) },
    { path: 'customers/:customerId', screen: lazy(() => import('./screens/CustomerDetailScreen').then((m) => ({ default: m.CustomerDetailScreen }))) },
  ],
  registerSlice: registerCustomerSlice,
  resetFields: ['tags', 'customers', 'visibleCustomers', 'customerState', 'customerTotal'],
  cacheEntities: ['customers'],
};
