import type { SqlRow } from '../host/bridge';

export type MutationStatus = 'pending' | 'in_flight' | 'conflict' | 'failed';

export type QueuedMutation = {
  operationId: string;
  /** The key the writer chose; sent as X-Idempotency-Key. */
  idempotencyKey: string;
  /** The account that queued the write; only that account sends it. */
  accountKey: string;
  method: string;
  path: string;
  body?: unknown;
  entityType: string;
  entityId: string;
  expectedVersion?: number;
  status: MutationStatus;
  attempts: number;
  nextAttemptAt: number;
  lastError?: string;
  createdAt: number;
  updatedAt: number;
};

/**
 * The stored idempotency key carries the owning account in front of the writer's key,
 * so a write is sent only under its own account and two accounts never collide.
 * Account keys are URI-encoded and so never contain "#".
 */
export function storedIdempotencyKey(accountKey: string, idempotencyKey: string): string {
  return `${accountKey}#${idempotencyKey}`;
}

function splitStoredKey(stored: string): { accountKey: string; idempotencyKey: string } {
  const at = stored.indexOf('#');
  if (at < 0) return { accountKey: '', idempotencyKey: stored };
  return { accountKey: stored.slice(0, at), idempotencyKey: stored.slice(at + 1) };
}

const num = (value: unknown) => (typeof value === 'number' ? value : 0);
const str = (value: unknown) => (typeof value === 'string' ? value : '');

export function mutationFromRow(row: SqlRow): QueuedMutation {
  const mutation: QueuedMutation = {
    operationId: str(row.operation_id),
    ...splitStoredKey(str(row.idempotency_key)),
    method: str(row.method),
    path: str(row.path),
    entityType: str(row.entity_type),
    entityId: str(row.entity_id),
    status: str(row.status) as MutationStatus,
    attempts: num(row.attempts),
    nextAttemptAt: num(row.next_attempt_at),
    createdAt: num(row.created_at),
    updatedAt: num(row.updated_at),
  };
  if (typeof row.body_json === 'string') mutation.body = JSON.parse(row.body_json);
  if (typeof row.expected_version === 'number') mutation.expectedVersion = row.expected_version;
  if (typeof row.last_error === 'string') mutation.lastError = row.last_error;
  return mutation;
}
