import { useEffect, useState } from 'react';

let shown = false;

/**
 * True for the program's first screen: the window is revealed on the interface's first painted
 * frame, so that screen is drawn at once instead of entering with an animation (its first frame
 * would show it fully transparent). Every screen marks itself shown once it is on the page.
 */
export function useFirstScreen(): boolean {
  const [first] = useState(() => !shown);
  useEffect(() => {
    shown = true;
  }, []);
  return first;
}
