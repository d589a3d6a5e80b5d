import { useEffect, useState } from 'react';
import { failureMessage } from './rules';

type Settled<T> = { key: string; data?: T; error?: string };

export type Loaded<T> = { data?: T; error?: string; loading: boolean };

/**
 * Runs `load` whenever `key` changes (callers put their page, search, filters and reload counter
 * in it). An answer that arrives after the key moved on is dropped; the last settled data stays
 * readable while the next load runs.
 */
export function useLoad<T>(key: string, load: () => Promise<T>, fallback = 'Unable to load platform data.'): Loaded<T> {
  const [settled, setSettled] = useState<Settled<T>>();
  useEffect(() => {
    let current = true;
    load().then(
      (data) => {
        if (current) setSettled({ key, data });
      },
      (failure: unknown) => {
        if (current) setSettled({ key, error: failureMessage(failure, fallback) });
      },
    );
    return () => {
      current = false;
    };
    // `load` is rebuilt on every render; `key` says when its inputs changed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  const loading = settled?.key !== key;
  return {
    ...(settled?.data !== undefined ? { data: settled.data } : {}),
    ...(!loading && settled?.error ? { error: settled.error } : {}),
    loading,
  };
}
