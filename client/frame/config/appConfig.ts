import { colors } from '../theme/tokens';
import { authenticatedNavigation, platformAdminNavigation } from './navigation';

export const AppConfig = {
  brand: {
    productName: 'Quorvia',
    companyLine: 'Built by Kestrelon',
    tagline: 'Every customer conversation, connected.',
    loginHeroIntro: 'Welcome to',
    loginHeroProduct: 'Quorvia',
    loginHeroSubtitle: 'AI-powered conversational commerce built on WhatsApp',
    loginBrandLine: 'Quorvia',
    loginBrandSubline: 'Built by Kestrelon',
  },
  phase2: {
    authenticatedTagline: 'Customer operations',
    searchPlaceholder: 'Search customers, conversations, orders, products...',
    searchTitle: 'Global search',
    notificationsTitle: 'Notifications',
    logoutLabel: 'Log out',
    collapseSidebarLabel: 'Collapse sidebar',
    expandSidebarLabel: 'Expand sidebar',
  },
  shell: {
    loginCta: 'Open Login',
  },
  authenticatedNavigation,
  platformAdmin: { navigation: platformAdminNavigation },
  colors,
} as const;
