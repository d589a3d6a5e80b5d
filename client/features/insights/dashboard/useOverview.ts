import { useCallback, useEffect, useRef, useState } from 'react';
import type { LoadState } from '../../../core/store/types';
import type { DashboardOverview, DashboardService } from './api';
import type { DashboardRange } from './rules';

type Loaded = { overview: DashboardOverview | undefined; state: LoadState };

/**
 * The dashboard's own data: each load cancels the one in flight, and only the answer to
 * the newest request is kept. Leaving the screen cancels the request in flight.
 */
export function useOverview(service: DashboardService, range: DashboardRange, enabled: boolean) {
  const [loaded, setLoaded] = useState<Loaded>({ overview: undefined, state: enabled ? 'loading' : 'idle' });
  const [requested, setRequested] = useState({ range, enabled });
  if (requested.range !== range || requested.enabled !== enabled) {
    setRequested({ range, enabled });
    if (enabled) setLoaded((prev) => ({ ...prev, state: 'loading' }));
  }
  const sequence = useRef(0);
  const inFlight = useRef<AbortController | undefined>(undefined);

  const run = useCallback(() => {
    inFlight.current?.abort();
    const controller = new AbortController();
    inFlight.current = controller;
    const turn = ++sequence.current;
    service.getOverview(range, controller.signal).then(
      (overview) => {
        if (turn === sequence.current) setLoaded({ overview, state: 'success' });
      },
      () => {
        if (turn === sequence.current) setLoaded({ overview: undefined, state: 'error' });
      },
    );
  }, [service, range]);

  const reload = useCallback(() => {
    setLoaded((prev) => ({ ...prev, state: 'loading' }));
    run();
  }, [run]);

  useEffect(() => {
    if (!enabled) return undefined;
    run();
    return () => {
      // A newer load (or none, when leaving) supersedes this one.
      sequence.current += 1;
      inFlight.current?.abort();
    };
  }, [enabled, run]);

  return { ...loaded, reload };
}
