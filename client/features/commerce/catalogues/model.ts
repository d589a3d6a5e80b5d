export type CatalogueStatus = 'active' | 'draft' | 'archived';
export const CATALOGUE_STATUSES: readonly CatalogueStatus[] = ['active', 'draft', 'archived'];
export const CATALOGUE_STATUS_LABELS: Readonly<Record<CatalogueStatus, string>> = { active: 'Active', draft: 'Draft', archived: 'Archived' };

export type Catalogue = {
  id: string;
  version?: number;
  name: string;
  description: string;
  status: string;
  productIds: string[];
  /** False for list summaries; their product ids are a count's worth, not an order to edit. */
  full: boolean;
  createdAt: string;
  updatedAt: string;
};

export type CatalogueFormValues = { name: string; description: string; status: string; productIds: string[] };
export type CatalogueFilters = { search: string; status: string };
export const DEFAULT_CATALOGUE_FILTERS: CatalogueFilters = { search: '', status: 'all' };
export type CataloguePage = { items: Catalogue[]; total: number };
