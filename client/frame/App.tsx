import * as Tooltip from '@radix-ui/react-tooltip';
import { BrowserRouter } from 'react-router';
import { AppRoutes } from './shell/AppRoutes';
import { Root } from './shell/Root';

export function App() {
  return (
    <BrowserRouter>
      <Tooltip.Provider delayDuration={400}>
        <Root>
          <AppRoutes />
        </Root>
      </Tooltip.Provider>
    </BrowserRouter>
  );
}
