import { afterEach, describe, expect, it, vi } from 'vitest';
import { invokeHost, isHostAvailable, loadDatabase } from './bridge';

afterEach(() => {
  delete window.webkit;
});

function installHost(answer: (message: { id: number; cmd: string; args: Record<string, unknown> }) => unknown) {
  const postMessage = vi.fn(async (text: string) => {
    const result = answer(JSON.parse(text));
    if (result instanceof Error) throw result;
    return JSON.stringify(result);
  });
  window.webkit = { messageHandlers: { quorvia: { postMessage } } };
  return postMessage;
}

describe('host bridge', () => {
  it('fails to load without the host', async () => {
    expect(isHostAvailable()).toBe(false);
    await expect(loadDatabase()).rejects.toThrow('The desktop host is not available.');
  });

  it('speaks {id, cmd, args} and parses the JSON text answers', async () => {
    const postMessage = installHost(({ cmd }) => {
      if (cmd === 'sql_load') return 'sqlite:cache.db';
      if (cmd === 'sql_execute') return { rowsAffected: 1, lastInsertId: 7 };
      return [{ payload_json: '{"a":1}', cached_at: 5, last_error: null }];
    });
    const db = await loadDatabase();
    await expect(db.execute('DELETE FROM t WHERE a = ?', ['x'])).resolves.toEqual({ rowsAffected: 1, lastInsertId: 7 });
    await expect(db.select('SELECT 1', [])).resolves.toEqual([{ payload_json: '{"a":1}', cached_at: 5, last_error: null }]);
    const messages = postMessage.mock.calls.map(([text]) => JSON.parse(text));
    expect(messages.map((m) => m.cmd)).toEqual(['sql_load', 'sql_execute', 'sql_select']);
    expect(messages[0].args).toEqual({ url: 'sqlite:cache.db' });
    expect(messages[1].args).toEqual({ db: 'sqlite:cache.db', query: 'DELETE FROM t WHERE a = ?', values: ['x'] });
    expect(new Set(messages.map((m) => m.id)).size).toBe(3);
  });

  it('passes the host failure text on', async () => {
    installHost(() => new Error('no such table: nope'));
    await expect(invokeHost('sql_select', { db: 'x', query: 'SELECT * FROM nope', values: [] })).rejects.toThrow(
      'no such table: nope',
    );
  });
});
