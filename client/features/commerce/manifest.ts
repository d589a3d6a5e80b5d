import { lazy } from 'react';
import type { FeatureManifest } from '../../ui/manifest';
import { registerCommerceSlices } from './register';
import { catalogueSearch, orderSearch, productSearch } from './search';

export const commerceManifest: FeatureManifest = {
  id: 'commerce',
  routes: [
    { path: 'orders', screen: lazy(() => import('./orders/screens/OrderListScreen').then((m) => ({ default: m.OrderListScreen }))) },
    { path: 'orders/:orderId', screen: lazy(() => import('./orders/screens/OrderDetailScreen').then((m) => ({ default: m.OrderDetailScreen }))) },
    { path: 'products', screen: lazy(() => import('./products/screens/ProductListScreen').then((m) => ({ default: m.ProductListScreen }))) },
    { path: 'products/:productId', screen: lazy(() => import('./products/screens/ProductDetailScreen').then((m) => ({ default: m.ProductDetailScreen }))) },
    { path: 'catalogues', screen: lazy(() => import('./catalogues/screens/CatalogueListScreen').then((m) => ({ default: m.CatalogueListScreen }))) },
    {
      path: 'catalogues/:catalogueId',
      screen: lazy(() => import('./catalogues/screens/CatalogueDetailScreen').then((m) => ({ default: m.CatalogueDetailScreen }))),
    },
  ],
  registerSlice: registerCommerceSlices,
  resetFields: ['orders', 'visibleOrders', 'orderState', 'products', 'visibleProducts', 'productState', 'catalogues', 'visibleCatalogues', 'catalogueState'],
  cacheEntities: ['orders', 'products', 'catalogues'],
  search: [orderSearch, productSearch, catalogueSearch],
};
