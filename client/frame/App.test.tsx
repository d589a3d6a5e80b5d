import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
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
