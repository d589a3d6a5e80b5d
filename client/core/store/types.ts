import type { StoreApi } from 'zustand';
import type { AuthSlice } from '../auth/authSlice';
import type { PermissionSlice } from '../permissions/permissionSlice';
import type { AuditTrailSlice } from './auditTrail';
import type { GeneralSlice } from './generalSlice';

export type LoadState = 'idle' | 'loading' | 'success' | 'error';

/**
 * Domain slices describe their fields here by module augmentation:
 *   declare module '<path>/core/store/types' { interface DomainSlices extends CustomerSlice {} }
 * An interface is needed because only interfaces merge across modules.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface DomainSlices {}

export type CoreState = GeneralSlice & AuthSlice & PermissionSlice & AuditTrailSlice;
export type AppState = CoreState & DomainSlices;

export type SetState = StoreApi<AppState>['setState'];
export type GetState = () => AppState;

/** Builds a slice's initial fields and its actions. Called again to learn initial values on reset. */
export type SliceCreator<S extends object> = (set: SetState, get: GetState) => S;
