import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { featureManifests } from './frame/features';
import { App } from './frame/App';
import { installFeatures } from './frame/shell/installFeatures';
import { textFaceReady } from './frame/theme/fonts';
import './frame/base.css';

// Domain slices join the store before anything renders, so search and other screens see them.
installFeatures(featureManifests);
// The text face loads while the first render is prepared and the session restored.
void textFaceReady();

const container = document.getElementById('root');
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
