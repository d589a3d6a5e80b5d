import { loadWithCache } from '../../core/offline/defaults';
import { useAppStore } from '../../core/store/appStore';
import { catalogueService } from './catalogues/api';
import { createCatalogueSlice } from './catalogues/store';
import { orderService } from './orders/api';
import { createOrderSlice } from './orders/store';
import { productService } from './products/api';
import { createProductSlice } from './products/store';

let registered = false;

/** Adds the order, product and catalogue slices to the program's store once. */
export function registerCommerceSlices(): void {
  if (registered) return;
  registered = true;
  const now = () => new Date();
  useAppStore.registerSlice(createOrderSlice({ service: orderService, loadWithCache, now }));
  useAppStore.registerSlice(createProductSlice({ service: productService, loadWithCache }));
  useAppStore.registerSlice(createCatalogueSlice({ service: catalogueService, loadWithCache }));
}
