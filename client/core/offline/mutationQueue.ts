import { isApiError } from '../api/apiError';
import type { HttpMethod } from '../api/request';
import type { Database } from '../host/bridge';
import { mutationFromRow, storedIdempotencyKey, type QueuedMutation } from './queuedMutation';
import { validateMutation } from './validation';

export type EnqueueInput = {
  idempotencyKey: string;
  method: string;
  path: string;
  body?: unknown;
  entityType: string;
  entityId: string;
  expectedVersion?: number;
  now?: number;
};

export type SendMutation = (
  method: HttpMethod,
  path: string,
  body: unknown,
  options: { idempotencyKey: string },
) => Promise<unknown>;

export type ReplayOptions = { now?: number; baseDelayMs?: number; maxAttempts?: number };

export type ReplaySummary = { attempted: number; succeeded: number; retried: number; conflicts: number; failed: number };

export type MutationQueueDependencies = {
  openDatabase: () => Promise<Database>;
  accountKey: () => string | undefined;
  send: SendMutation;
  clock?: () => number;
  randomUUID?: () => string;
};

export const MAX_ATTEMPTS = 5;
export const BASE_DELAY_MS = 1000;

const INSERT =
  'INSERT INTO offline_mutation_queue (operation_id, idempotency_key, method, path, body_json, entity_type, entity_id, ' +
  'expected_version, status, attempts, next_attempt_at, last_error, created_at, updated_at) ' +
  'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(idempotency_key) DO NOTHING';
const READ_BACK = 'SELECT * FROM offline_mutation_queue WHERE idempotency_key = ? LIMIT 1';
// rowid keeps creation order for writes queued within the same millisecond.
const DUE =
  "SELECT * FROM offline_mutation_queue WHERE status IN ('pending', 'in_flight') AND next_attempt_at <= ? " +
  'ORDER BY created_at ASC, rowid ASC';
const MARK_IN_FLIGHT = "UPDATE offline_mutation_queue SET status = 'in_flight', updated_at = ? WHERE operation_id = ?";
const DELETE = 'DELETE FROM offline_mutation_queue WHERE operation_id = ?';
const MARK_CONFLICT =
  "UPDATE offline_mutation_queue SET status = 'conflict', last_error = ?, updated_at = ? WHERE operation_id = ?";
const MARK_FAILED =
  "UPDATE offline_mutation_queue SET status = 'failed', attempts = ?, last_error = ?, updated_at = ? WHERE operation_id = ?";
const MARK_RETRY =
  "UPDATE offline_mutation_queue SET status = 'pending', attempts = ?, next_attempt_at = ?, last_error = ?, updated_at = ? " +
  'WHERE operation_id = ?';

function defaultUUID(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `offline-${Date.now()}-${Math.floor(Math.random() * 0xffffffff).toString(16)}`;
}

export function failureTextOf(error: unknown): string {
  if (isApiError(error)) return `${error.status}:${error.detail}`;
  if (error instanceof Error) return error.message;
  return 'offline mutation failed';
}

function isRetryable(error: unknown): boolean {
  if (!isApiError(error)) return true;
  return error.status === 0 || error.status === 408 || error.status === 429 || error.status >= 500;
}

export type MutationQueue = ReturnType<typeof createMutationQueue>;

export function createMutationQueue(deps: MutationQueueDependencies) {
  const clock = deps.clock ?? Date.now;
  const randomUUID = deps.randomUUID ?? defaultUUID;
  let runningPass: Promise<ReplaySummary> | undefined;

  async function enqueue(input: EnqueueInput): Promise<QueuedMutation> {
    validateMutation(input);
    const accountKey = deps.accountKey();
    if (!accountKey) throw new Error('Offline mutations require a signed-in account.');
    const t = input.now ?? clock();
    const built: QueuedMutation = {
      operationId: randomUUID(),
      idempotencyKey: input.idempotencyKey,
      accountKey,
      method: input.method,
      path: input.path,
      entityType: input.entityType,
      entityId: input.entityId,
      status: 'pending',
      attempts: 0,
      nextAttemptAt: t,
      createdAt: t,
      updatedAt: t,
    };
    if (input.body !== undefined) built.body = input.body;
    if (input.expectedVersion !== undefined) built.expectedVersion = input.expectedVersion;
    const stored = storedIdempotencyKey(accountKey, input.idempotencyKey);
    const db = await deps.openDatabase();
    await db.execute(INSERT, [
      built.operationId,
      stored,
      built.method,
      built.path,
      input.body === undefined ? null : JSON.stringify(input.body),
      built.entityType,
      built.entityId,
      input.expectedVersion ?? null,
      'pending',
      0,
      t,
      null,
      t,
      t,
    ]);
    const [row] = await db.select(READ_BACK, [stored]);
    return row ? mutationFromRow(row) : built;
  }

  async function replay(send: SendMutation = deps.send, options: ReplayOptions = {}): Promise<ReplaySummary> {
    const n = options.now ?? clock();
    const baseDelayMs = options.baseDelayMs ?? BASE_DELAY_MS;
    const maxAttempts = options.maxAttempts ?? MAX_ATTEMPTS;
    const summary: ReplaySummary = { attempted: 0, succeeded: 0, retried: 0, conflicts: 0, failed: 0 };
    const accountKey = deps.accountKey();
    if (!accountKey) return summary;
    const db = await deps.openDatabase();
    const due = (await db.select(DUE, [n])).map(mutationFromRow).filter((m) => m.accountKey === accountKey);

    for (const mutation of due) {
      summary.attempted += 1;
      await db.execute(MARK_IN_FLIGHT, [n, mutation.operationId]);
      try {
        await send(mutation.method as HttpMethod, mutation.path, mutation.body, {
          idempotencyKey: mutation.idempotencyKey,
        });
        await db.execute(DELETE, [mutation.operationId]);
        summary.succeeded += 1;
        continue;
      } catch (error) {
        const e = failureTextOf(error);
        if (isApiError(error) && error.status === 409) {
          await db.execute(MARK_CONFLICT, [e, n, mutation.operationId]);
          summary.conflicts += 1;
          continue;
        }
        const c = mutation.attempts + 1;
        if (!isRetryable(error) || c >= maxAttempts) {
          await db.execute(MARK_FAILED, [c, e, n, mutation.operationId]);
          summary.failed += 1;
          continue;
        }
        await db.execute(MARK_RETRY, [c, n + baseDelayMs * 2 ** (c - 1), e, n, mutation.operationId]);
        summary.retried += 1;
      }
    }
    return summary;
  }

  /** Starts a pass with the defaults unless one is running, in which case that one is returned. */
  function replayOnce(): Promise<ReplaySummary> {
    runningPass ??= replay().finally(() => {
      runningPass = undefined;
    });
    return runningPass;
  }

  return { enqueue, replay, replayOnce };
}
