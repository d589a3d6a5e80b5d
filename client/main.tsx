import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { featureManifests } from './frame/features';
import { App } from './frame/App';
import { installFeatures } from './frame/shell/installFeatures';
import './frame/base.css';

// Domain slices join the store before anything renders, so search and other screens see them.
installFeatures(featureManifests);

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
