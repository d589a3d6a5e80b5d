import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { authClient, type AuthClient } from '../auth/authClient';
import { createAuthSlice } from '../auth/authSlice';
import { createPermissionSlice } from '../permissions/permissionSlice';
import { createAuditTrailSlice } from './auditTrail';
import { createGeneralSlice } from './generalSlice';
import { emptyNotificationSource, emptySearchEngine, type StoreServices } from './services';
import type { AppState, GetState, SetState, SliceCreator } from './types';

export type AppStoreDependencies = Partial<StoreServices> & {
  auth?: AuthClient;
  now?: () => Date;
};

export type AppStore = UseBoundStore<StoreApi<AppState>> & {
  /** Adds a domain slice's fields and actions to this store. */
  registerSlice<S extends object>(creator: SliceCreator<S>): void;
  /** Names fields that go back to their initial value whenever the workspace changes. */
  registerWorkspaceFields(fields: readonly string[]): void;
  /** Plugs in the frame's search engine or notification source. */
  configure(services: Partial<StoreServices>): void;
};

/** The core slices' own workspace data; features register theirs. */
const CORE_WORKSPACE_FIELDS = ['roles', 'auditEvents'] as const;

export function createAppStore(dependencies: AppStoreDependencies = {}): AppStore {
  const services: StoreServices = {
    search: dependencies.search ?? emptySearchEngine,
    notifications: dependencies.notifications ?? emptyNotificationSource,
  };
  const auditCounter = { appended: 0 };
  const creators: SliceCreator<object>[] = [];
  const workspaceFields = new Set<string>(CORE_WORKSPACE_FIELDS);
  let setState!: SetState;
  let getState!: GetState;

  function resetWorkspace() {
    const initial: Record<string, unknown> = Object.assign({}, ...creators.map((c) => c(setState, getState)));
    const current = getState() as unknown as Record<string, unknown>;
    const reset: Record<string, unknown> = {};
    for (const field of workspaceFields) {
      if (field in initial || field in current) reset[field] = initial[field];
    }
    setState(reset as Partial<AppState>);
  }

  creators.push(
    createGeneralSlice(services, resetWorkspace),
    createAuthSlice(dependencies.auth ?? authClient),
    createPermissionSlice,
    createAuditTrailSlice(auditCounter, dependencies.now),
  );

  const store = create<AppState>()((set, get) => {
    setState = set;
    getState = get;
    return Object.assign({}, ...creators.map((c) => c(set, get))) as AppState;
  });

  return Object.assign(store, {
    registerSlice<S extends object>(creator: SliceCreator<S>) {
      creators.push(creator as SliceCreator<object>);
      setState(creator(setState, getState) as Partial<AppState>);
    },
    registerWorkspaceFields(fields: readonly string[]) {
      for (const field of fields) workspaceFields.add(field);
    },
    configure(next: Partial<StoreServices>) {
      Object.assign(services, next);
    },
  });
}

/** The interface's one store. */
export const useAppStore: AppStore = createAppStore();
