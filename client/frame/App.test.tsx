import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import { App } from './App';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('App', () => {
  it('shows nothing until the first restore ends, then the welcome screen when signed out', async () => {
    let answer!: (response: Response) => void;
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))),
    );
    window.history.replaceState(null, '', '/');
    const { container } = render(<App />);
    expect(container).toBeEmptyDOMElement();

    await act(async () => {
      answer(new Response(JSON.stringify({ detail: 'refresh token missing' }), { status: 401, headers: { 'content-type': 'application/json' } }));
    });
    expect(await screen.findByRole('heading', { name: 'Quorvia' })).toBeInTheDocument();
    expect(screen.getByRole('main', { name: 'Quorvia workspace' })).toBeInTheDocument();
  });
});

describe('App start-up with the text faces', () => {
  it.each([
    ['loaded', (face: Deferred) => face.resolve()],
    ['failed to load', (face: Deferred) => face.reject(new Error('font missing'))],
  ])('waits for the faces after the restore, and shows the screen once they have %s', async (_label, finish) => {
    const face = deferred();
    const fetchMock = vi.fn(() =>
      Promise.resolve(new Response('{}', { status: 401, headers: { 'content-type': 'application/json' } })),
    );
    vi.stubGlobal('fetch', fetchMock);
    Object.defineProperty(document, 'fonts', { configurable: true, value: { load: () => face.promise } });
    try {
      window.history.replaceState(null, '', '/');
      const { container } = render(<App />);
      await waitFor(() => expect(fetchMock).toHaveBeenCalled());
      await waitFor(() => expect(useAppStore.getState().isRestoringSession).toBe(false));
      expect(container).toBeEmptyDOMElement();

      await act(async () => finish(face));
      expect(await screen.findByRole('heading', { name: 'Quorvia' })).toBeInTheDocument();
    } finally {
      delete (document as { fonts?: unknown }).fonts;
    }
  });
});

type Deferred = { promise: Promise<void>; resolve: () => void; reject: (error: Error) => void };
function deferred(): Deferred {
  const face = {} as Deferred;
  face.promise = new Promise<void>((resolve, reject) => Object.assign(face, { resolve, reject }));
  return face;
}
